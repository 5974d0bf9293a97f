// The project model that every reader fills (the .grl reader, every drawing
// reader): one network, its top-level diagram, and the component diagrams that
// nodes open to, as the in-process application serves them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/recent_texts.h"
#include "harvest/automation.h"

namespace crg::import {

using DiagramIndex = std::uint32_t;
using NodeIndex = std::uint32_t;
using TextIndex = std::uint32_t;

// The diagram that the file's top-level "diagram" member describes.
inline constexpr DiagramIndex kTopLevelDiagram = 0;

struct Diagram {
  // The diagram's nodes in the order in which its collection returns them.
  std::vector<NodeIndex> nodes;
};

// The texts of a model (node names and text values), each distinct text held
// once however many nodes give it. What it promises: a text keeps its index and
// its characters for the life of the store (moving the store included), and
// adding a text never moves the characters of another.
class TextStore {
 public:
  TextStore();

  // The index of the text equal to `text`, added on first use. Index 0 is
  // always the empty text.
  TextIndex Add(std::string_view text) {
    // Inline while the text is one of the recent ones, as nearly every text
    // of a project is; texts_[0] is empty, and so never equal to `text`.
    if (text.empty()) return 0;
    TextIndex& recent = recent_[RecentTextSlot(text)];
    if (!SameText(texts_[recent], text)) recent = FindOrAdd(text);
    return recent;
  }
  // The same, where the caller expects the text at `likely` (an index of
  // this store): one comparison where it is, as the next node's maker most
  // often is the last node's.
  TextIndex Add(std::string_view text, TextIndex likely) {
    return SameText(texts_[likely], text) ? likely : Add(text);
  }
  std::string_view operator[](TextIndex index) const { return texts_[index]; }
  std::size_t size() const { return texts_.size(); }

 private:
  // The index of `text` (not empty), looked up by its hash and added if new.
  TextIndex FindOrAdd(std::string_view text);
  // A copy of `text` (not empty) among the blocks.
  std::string_view Keep(std::string_view text);
  // The table twice as large, every text placed again by its hash.
  void Grow();

  // Characters lie in blocks that never move; a text never spans two blocks.
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* fill_ = nullptr;  // where the next short text goes
  std::size_t fillLeft_ = 0;
  std::vector<std::string_view> texts_;
  // An open-addressing table of the texts but the empty one, probed
  // linearly: each slot holds 32 bits of a text's hash above its index, or 0
  // where the slot is free. Never more than half full.
  std::vector<std::uint64_t> slots_;
  // The texts added lately (RecentTextSlot places them); 0 where none is kept.
  std::array<TextIndex, kRecentTexts> recent_{};
};

// A value as the model keeps it: its kind and 32 bits that hold a boolean, a
// 16- or 32-bit integer, or the index of a text (in the model's texts) or of a
// double (in the model's doubles). An empty value by default. A model hands
// each value out again as the automation::Variant it was given as.
struct StoredValue {
  automation::Variant::Kind kind = automation::Variant::Kind::Empty;
  std::uint32_t bits = 0;
};

using FieldNameIndex = std::uint32_t;

// One listed field of a node: its name (an index into the model's field
// names, which each distinct name is stored in once) and its value, a text, a
// 32-bit integer, a double, a boolean or a null value.
struct Field {
  FieldNameIndex name = 0;
  StoredValue value;
};

struct Node {
  // The node's name, in the model's texts.
  TextIndex name = 0;
  // The node's fields are fields[firstField, firstField + fieldCount) of the
  // model, in file order; their names are unique within the node.
  std::uint32_t firstField = 0;
  std::uint32_t fieldCount = 0;
  // The diagram that the node opens to, if it has one.
  std::optional<DiagramIndex> components;
  // "numComponents" as the file gives it: a 32-bit integer, a double, a text
  // or a null value; an empty value when the file does not give it.
  StoredValue numComponents;
};

// A loaded project, stored flat: diagrams, nodes and fields refer to each other
// by index, so that a project of any nesting depth is built and destroyed
// without recursion, and a node costs no memory block of its own. Diagram
// kTopLevelDiagram always exists; nodes are numbered in the order in which
// they appear in the file. A node takes 28 bytes and a field 12, whatever
// their values; equal texts are held once.
struct ProjectModel {
  std::vector<Diagram> diagrams;
  std::vector<Node> nodes;
  std::vector<Field> fields;
  std::vector<std::string> fieldNames;
  TextStore texts;
  std::vector<double> doubles;
  // Whether the project was read from a drawing, whose reader names its nodes
  // by the rule of drawings.
  bool fromDrawing = false;

  // `value` as the model keeps it: an empty value, a null value, a boolean, a
  // 16- or 32-bit integer, a double or a text (any other kind is a
  // std::logic_error).
  StoredValue Store(const automation::Variant& value);
  // A text value as Store keeps it, without a Variant made for it.
  StoredValue StoreText(std::string_view text) {
    return {automation::Variant::Kind::Text, texts.Add(text)};
  }
  // The value that Store was given.
  automation::Variant ValueOf(StoredValue value) const {
    using Kind = automation::Variant::Kind;
    // Texts first: nearly every value is one.
    if (value.kind == Kind::Text) return automation::Variant(texts[value.bits]);
    switch (value.kind) {
      case Kind::Null:
        return automation::Null{};
      case Kind::Boolean:
        return value.bits != 0;
      case Kind::Int16:
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(value.bits));
      case Kind::Int32:
        return static_cast<std::int32_t>(value.bits);
      case Kind::Double:
        return doubles[value.bits];
      default:
        return {};
    }
  }
};

// The node's name.
inline std::string_view NameOf(const ProjectModel& model, NodeIndex node) {
  return model.texts[model.nodes.at(node).name];
}

// The value of the node's NumComponents property: numComponents as given, or
// when the file does not give it, the number of nodes of the node's component
// diagram (a 32-bit integer) where it has one, and an empty value where not.
automation::Variant NumComponentsOf(const ProjectModel& model, NodeIndex node);

// The fields of a node, in file order.
std::span<const Field> FieldsOf(const ProjectModel& model, NodeIndex node);

// The value of the first field of `entry` (a node of the model) whose name
// `named` accepts, or an empty value.
template <typename Named>
automation::Variant FirstFieldValue(const ProjectModel& model, const Node& entry, Named named) {
  const Field* const fields = model.fields.data() + entry.firstField;
  for (std::uint32_t i = 0; i < entry.fieldCount; ++i) {
    if (named(fields[i].name)) return model.ValueOf(fields[i].value);
  }
  return {};
}

// The value of a listed field, or an empty value for a field not listed.
// Field names are compared exactly (case-sensitive).
automation::Variant FieldValue(const ProjectModel& model, NodeIndex node, std::string_view field);
// The same, for the field name model.fieldNames[field], which the model holds
// once: the node's fields are told apart by index, without a text compared.
// `node` must be one of the model's nodes.
inline automation::Variant FieldValue(const ProjectModel& model, NodeIndex node,
                                      FieldNameIndex field) {
  return FirstFieldValue(model, model.nodes[node],
                         [field](FieldNameIndex name) { return name == field; });
}

}  // namespace crg::import
