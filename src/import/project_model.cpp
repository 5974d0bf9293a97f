#include "import/project_model.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "base/checked_int.h"

namespace crg::import {

using automation::Variant;

static_assert(sizeof(Field) == 12);
static_assert(sizeof(Node) == 28);

namespace {

// Characters are taken from blocks of this size; a longer text has a block of
// its own.
constexpr std::size_t kTextBlock = 64 * 1024;

}  // namespace

TextStore::TextStore() { texts_.emplace_back(); }

TextIndex TextStore::Add(std::string_view text) {
  if (text.empty()) return 0;
  TextIndex& recent = recent_[RecentTextSlot(text)];
  if (recent != 0 && SameText(texts_[recent], text)) return recent;
  if (const auto known = indexOf_.find(text); known != indexOf_.end()) {
    recent = known->second;
    return recent;
  }
  if (texts_.size() > UINT32_MAX) throw std::length_error("more texts than a model can index");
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
  const std::string_view kept(at, text.size());
  const auto index = static_cast<TextIndex>(texts_.size());
  texts_.push_back(kept);
  indexOf_.emplace(kept, index);
  recent = index;
  return index;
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
