// The project model that every reader fills (the .grl reader, every drawing
// reader): one network, its top-level diagram, and the component diagrams that
// nodes open to, as the in-process application serves them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/automation.h"

namespace crg::import {

using DiagramIndex = std::uint32_t;
using NodeIndex = std::uint32_t;

// The diagram that the file's top-level "diagram" member describes.
inline constexpr DiagramIndex kTopLevelDiagram = 0;

struct Diagram {
  // The diagram's nodes in the order in which its collection returns them.
  std::vector<NodeIndex> nodes;
};

using FieldNameIndex = std::uint32_t;

// One listed field of a node: its name (an index into the model's field
// names, which each distinct name is stored in once) and its value, a text, a
// 32-bit integer, a double, a boolean or a null value.
struct Field {
  FieldNameIndex name = 0;
  automation::Variant value;
};

struct Node {
  std::string name;
  // The node's fields are fields[firstField, firstField + fieldCount) of the
  // model, in file order; their names are unique within the node.
  std::uint32_t firstField = 0;
  std::uint32_t fieldCount = 0;
  // The diagram that the node opens to, if it has one.
  std::optional<DiagramIndex> components;
  // "numComponents" as the file gives it: a 32-bit integer, a double, a text
  // or a null value; an empty value when the file does not give it.
  automation::Variant numComponents;
};

// A loaded project, stored flat: diagrams, nodes and fields refer to each other
// by index, so that a project of any nesting depth is built and destroyed
// without recursion, and a node costs no memory block of its own. Diagram
// kTopLevelDiagram always exists; nodes are numbered in the order in which
// they appear in the file.
struct ProjectModel {
  std::vector<Diagram> diagrams;
  std::vector<Node> nodes;
  std::vector<Field> fields;
  std::vector<std::string> fieldNames;
  // Whether the project was read from a drawing, whose reader names its nodes
  // by the rule of drawings.
  bool fromDrawing = false;
};

// The value of the node's NumComponents property: numComponents as given, or
// when the file does not give it, the number of nodes of the node's component
// diagram (a 32-bit integer) where it has one, and an empty value where not.
automation::Variant NumComponentsOf(const ProjectModel& model, NodeIndex node);

// The fields of a node, in file order.
std::span<const Field> FieldsOf(const ProjectModel& model, NodeIndex node);

// The value of a listed field, or an empty value for a field not listed.
// Field names are compared exactly (case-sensitive).
automation::Variant FieldValue(const ProjectModel& model, NodeIndex node, std::string_view field);

}  // namespace crg::import
