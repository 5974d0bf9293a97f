// The stand-in's project loader on arbitrary bytes: it either gives a model
// whose indices all hold, or throws a crg::Error that names the file. Anything
// else (another exception, a crash, a sanitizer report) is a fault.
#include <string>

#include "base/errors.h"
#include "fuzz_support.h"
#include "standin/project_file.h"

namespace {

using crg::fuzz::Check;
using namespace crg::standin;

// Every index of the flat model points inside it, and every diagram but the
// top-level one belongs to exactly one node.
void CheckModel(const ProjectModel& model) {
  Check(!model.diagrams.empty(), "the model has no top-level diagram");
  std::vector<int> owners(model.diagrams.size(), 0);
  for (const Node& node : model.nodes) {
    Check(std::uint64_t{node.firstField} + node.fieldCount <= model.fields.size(),
          "a node's fields lie outside the field list", node.name);
    if (node.components) {
      Check(*node.components < model.diagrams.size() && *node.components != kTopLevelDiagram,
            "a node opens to a diagram that does not exist", node.name);
      ++owners[*node.components];
    }
  }
  for (std::size_t d = 1; d < owners.size(); ++d) {
    Check(owners[d] == 1, "a component diagram does not belong to exactly one node");
  }
  std::size_t listed = 0;
  for (const Diagram& diagram : model.diagrams) {
    for (const NodeIndex node : diagram.nodes) {
      Check(node < model.nodes.size(), "a diagram lists a node that does not exist");
    }
    listed += diagram.nodes.size();
  }
  Check(listed == model.nodes.size(), "nodes and diagram lists disagree");
  for (const Field& field : model.fields) {
    Check(field.name < model.fieldNames.size(), "a field's name does not exist");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = (crg::fuzz::ProcessFolder() / "project.grl").string();
  crg::fuzz::WriteFile(path, {reinterpret_cast<const char*>(data), size});
  try {
    CheckModel(LoadProjectFile(path));
  } catch (const crg::Error& e) {
    const std::string message = e.what();
    Check(message.find(crg::Quoted(path)) != std::string::npos,
          "the loader's message does not name the file", message);
  }
  return 0;
}
