// The floor that the batch front end is measured against: the same report
// from the same file, with no automation layer between the reader and the
// table. It loads the project with the in-process application's readers, appends one record a
// unit straight from the loaded model (depth-first, components under a node's
// last copy, as the harvest does), frees the model, and runs the same
// consolidation and report writer.
//
//   lean_pipeline PROJECT REPORT
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "harvest/value_text.h"
#include "report/configuration_merging.h"
#include "report/level_indentation.h"
#include "report/name_normalization.h"
#include "report/report_file.h"
#include "import/project_loader.h"

namespace {

using crg::RecordIndex;
using crg::import::ProjectModel;

crg::SharedText FieldText(const ProjectModel& model, crg::import::NodeIndex node,
                          const char* field, crg::SharedTextPool& texts) {
  return texts.Intern(
      crg::ValueText(crg::import::FieldValue(model, node, field)).value_or(std::string()));
}

void Tabulate(const ProjectModel& model, crg::ComponentTable& table) {
  crg::SharedTextPool texts;  // equal texts held once, as the harvest holds them
  struct Walk {
    crg::import::DiagramIndex diagram;
    std::size_t next;
    RecordIndex parent;
  };
  std::vector<Walk> walks{{crg::import::kTopLevelDiagram, 0, crg::kNoRecord}};
  while (!walks.empty()) {
    Walk& walk = walks.back();
    const auto& nodes = model.diagrams[walk.diagram].nodes;
    if (walk.next == nodes.size()) {
      walks.pop_back();
      continue;
    }
    const crg::import::NodeIndex node = nodes[walk.next++];
    const RecordIndex parent = walk.parent;
    const auto quantity = crg::QuantityFromText(
        crg::ValueText(crg::import::FieldValue(model, node, "Quantity")).value_or(""));
    const crg::SharedText name = texts.Intern(crg::import::NameOf(model, node));
    const crg::SharedText manufacturer = FieldText(model, node, "Manufacturer", texts);
    const crg::SharedText vendor = FieldText(model, node, "Vendor", texts);
    const crg::SharedText modelFeature = FieldText(model, node, "Model/Feature", texts);
    RecordIndex last = crg::kNoRecord;
    for (std::int16_t copy = 0; copy < quantity.value_or(1); ++copy) {
      last = table.AppendRecord();
      crg::ComponentRecord& record = table[last];
      record.Name = name;
      record.Manufacturer = manufacturer;
      record.Vendor = vendor;
      record.ModelFeature = modelFeature;
      record.Parent = parent;
      if (parent != crg::kNoRecord) table.AddChild(parent, last);
    }
    if (const auto components = model.nodes[node].components) {
      walks.push_back({*components, 0, last});
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lean_pipeline PROJECT REPORT\n");
    return 2;
  }
  try {
    crg::RunState run;
    run.ProjectPath = argv[1];
    run.OutputPath = argv[2];
    run.Separator = ",";
    {
      const ProjectModel model = crg::import::LoadProject(run.ProjectPath);
      Tabulate(model, run.Components);
    }
    crg::NormalizeNames(run.Components);
    crg::MergeIdenticalConfigurations(run.Components);
    crg::IndentByLevel(run.Components);
    crg::WriteReport(run);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
