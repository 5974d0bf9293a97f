#include "import/project_model.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "base/checked_int.h"

namespace crg::import {

using automation::Variant;

static_assert(sizeof(Field) == 12);
static_assert(sizeof(Node) == 28);

namespace {

// Characters are taken from blocks of this size; a longer text has a block of
// its own.
constexpr std::size_t kTextBlock = 64 * 1024;
// The table's first size, in slots (a power of two).
constexpr std::size_t kFirstSlots = 256;

// 32 bits of a hash of `text`, eight bytes at a time; never 0.
std::uint32_t HashOf(std::string_view text) noexcept {
  constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15ull;
  std::uint64_t hash = text.size() * kOdd;
  const auto mix = [&](std::uint64_t word) {
    hash = (hash ^ word) * kOdd;
    hash ^= hash >> 32;
  };
  const char* at = text.data();
  std::size_t left = text.size();
  for (; left >= 8; at += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    mix(word);
  }
  if (left > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, left);
    mix(word);
  }
  // The slot is taken from the low bits: every byte must reach them, the last
  // word's high bytes too (texts alike but for their last few bytes would
  // otherwise crowd a handful of slots).
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ull;
  hash ^= hash >> 33;
  const auto bits = static_cast<std::uint32_t>(hash);
  return bits != 0 ? bits : 1;
}

constexpr std::uint64_t SlotOf(std::uint32_t hash, TextIndex index) noexcept {
  return (std::uint64_t{hash} << 32) | index;
}

}  // namespace

TextStore::TextStore() : slots_(kFirstSlots, 0) { texts_.emplace_back(); }

TextIndex TextStore::FindOrAdd(std::string_view text) {
  const std::uint32_t hash = HashOf(text);
  std::size_t mask = slots_.size() - 1;
  std::size_t at = hash & mask;
  for (; slots_[at] != 0; at = (at + 1) & mask) {
    const auto index = static_cast<TextIndex>(slots_[at]);
    if ((slots_[at] >> 32) == hash && SameText(texts_[index], text)) return index;
  }
  if (texts_.size() > UINT32_MAX) throw std::length_error("more texts than a model can index");
  // The table grows before the text is kept, so that a failure on the way
  // leaves no text that the table does not find.
  if ((texts_.size() + 1) * 2 > slots_.size()) {
    Grow();
    mask = slots_.size() - 1;
    for (at = hash & mask; slots_[at] != 0; at = (at + 1) & mask) {
    }
  }
  const auto index = static_cast<TextIndex>(texts_.size());
  texts_.push_back(Keep(text));
  slots_[at] = SlotOf(hash, index);
  return index;
}

std::string_view TextStore::Keep(std::string_view text) {
  char* at = nullptr;
  if (text.size() > kTextBlock / 4) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
    at = blocks_.back().get();
  } else {
    if (fillLeft_ < text.size()) {
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(kTextBlock));
      fill_ = blocks_.back().get();
      fillLeft_ = kTextBlock;
    }
    at = fill_;
    fill_ += text.size();
    fillLeft_ -= text.size();
  }
  std::memcpy(at, text.data(), text.size());
  return {at, text.size()};
}

void TextStore::Grow() {
  std::vector<std::uint64_t> slots(slots_.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (const std::uint64_t slot : slots_) {
    if (slot == 0) continue;
    std::size_t at = (slot >> 32) & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = slot;
  }
  slots_ = std::move(slots);
}

StoredValue ProjectModel::Store(const Variant& value) {
  using Kind = Variant::Kind;
  StoredValue stored{value.kind(), 0};
  switch (value.kind()) {
    case Kind::Empty:
    case Kind::Null:
      break;
    case Kind::Boolean:
      stored.bits = value.AsBoolean() ? 1 : 0;
      break;
    case Kind::Int16:
      stored.bits = static_cast<std::uint16_t>(value.AsInt16());
      break;
    case Kind::Int32:
      stored.bits = static_cast<std::uint32_t>(value.AsInt32());
      break;
    case Kind::Double:
      if (doubles.size() > UINT32_MAX)
        throw std::length_error("more numbers than a model can index");
      stored.bits = static_cast<std::uint32_t>(doubles.size());
      doubles.push_back(value.AsDouble());
      break;
    case Kind::Text:
      return StoreText(value.AsText());
    default:
      throw std::logic_error("a project model keeps no " +
                             std::string(automation::KindName(value.kind())));
  }
  return stored;
}

Variant NumComponentsOf(const ProjectModel& model, NodeIndex node) {
  const Node& entry = model.nodes.at(node);
  if (entry.numComponents.kind != Variant::Kind::Empty) return model.ValueOf(entry.numComponents);
  if (!entry.components) return {};
  return CheckedInt32(static_cast<std::int64_t>(model.diagrams.at(*entry.components).nodes.size()),
                      "the number of components");
}

std::span<const Field> FieldsOf(const ProjectModel& model, NodeIndex node) {
  const Node& entry = model.nodes.at(node);
  return std::span<const Field>(model.fields).subspan(entry.firstField, entry.fieldCount);
}

Variant FieldValue(const ProjectModel& model, NodeIndex node, std::string_view field) {
  return FirstFieldValue(model, model.nodes.at(node), [&](FieldNameIndex name) {
    return SameText(model.fieldNames[name], field);
  });
}

}  // namespace crg::import
