#include "import/project_model.h"

#include <cstdint>

#include "base/checked_int.h"

namespace crg::import {

using automation::Variant;

Variant NumComponentsOf(const ProjectModel& model, NodeIndex node) {
  const Node& entry = model.nodes.at(node);
  if (!entry.numComponents.is(Variant::Kind::Empty)) return entry.numComponents;
  if (!entry.components) return {};
  return CheckedInt32(static_cast<std::int64_t>(model.diagrams.at(*entry.components).nodes.size()),
                      "the number of components");
}

std::span<const Field> FieldsOf(const ProjectModel& model, NodeIndex node) {
  const Node& entry = model.nodes.at(node);
  return std::span<const Field>(model.fields).subspan(entry.firstField, entry.fieldCount);
}

Variant FieldValue(const ProjectModel& model, NodeIndex node, std::string_view field) {
  for (const Field& entry : FieldsOf(model, node)) {
    if (model.fieldNames[entry.name] == field) return entry.value;
  }
  return {};
}

}  // namespace crg::import
