// Project files that the stand-in's tests share.
#pragma once

#include <string>

#include "support/test_support.h"

namespace crg::testing {

// The example of docs/project-format.md: two top-level nodes, the first with
// a component diagram of one node.
inline const std::string kExampleProject = R"({
  "format": "gralto-project",
  "version": 1,
  "diagram": {
    "nodes": [
      {
        "name": "Router-1",
        "values": {
          "Quantity": "2",
          "Manufacturer": "Acme",
          "Vendor": "NetSupply",
          "Model/Feature": "R-7200"
        },
        "components": {
          "nodes": [
            { "name": "Card-1", "values": { "Quantity": 4 } }
          ]
        }
      },
      { "name": "Hub", "values": { "Quantity": "3" } }
    ]
  }
})";

// A project whose top-level diagram holds `diagram`, e.g. R"({"nodes": []})".
inline std::string ProjectWithDiagram(const std::string& diagram) {
  return R"({"format": "gralto-project", "version": 1, "diagram": )" + diagram + "}";
}

// Writes `text` to `name` in `dir` and returns the file's path.
inline std::string WriteProject(const ScratchDir& dir, const std::string& text,
                                const std::string& name = "project.grl") {
  const auto path = dir / name;
  WriteFileBytes(path, text);
  return path.string();
}

}  // namespace crg::testing
