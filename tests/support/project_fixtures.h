// Project files that the in-process application's tests share.
#pragma once

#include <string>

#include "support/project_text.h"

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

}  // namespace crg::testing
