// The walk over the project's diagrams that fills the component table.
#pragma once

#include "harvest/diagram_app.h"
#include "table/run_state.h"

namespace crg {

// Creates the diagramming application in run.DiagramApp, opens run.ProjectPath
// in it, and sets up its window and inspector.
void OpenProject(RunState& run);

// Walks the application's active diagram and, depth-first, every component
// diagram below it, appending one record per unit of each node's quantity under
// `parent` (kNoRecord for the top-level diagram). Each node is asked, in this
// order, for its Quantity, its Name, its Manufacturer, Vendor and
// Model/Feature (each once, however many units it has), its NumComponents,
// and, when it has components, to open. Before each node it updates
// the status line (top-level nodes only), lets the host handle pending events
// and raises StopRequested once Running is cleared. Component
// diagrams are closed on the way out; the top-level diagram stays open.
// Nesting is walked without recursion, so the depth is bounded only by the
// 16-bit NestingDepth: one level beyond 32767 fails with an OverflowError.
void HarvestDiagram(RunState& run, RunHost& host, RecordIndex parent);

}  // namespace crg
