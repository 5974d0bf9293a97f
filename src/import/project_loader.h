// The one way in for every project file that the in-process application opens: the file's
// content, not its name, chooses the loader.
#pragma once

#include <functional>
#include <string>

#include "import/drawing/drawing.h"
#include "import/project_model.h"

namespace crg::import {

// What a front end asks of the readers besides the project: the options of a
// drawing's reader, and where the warnings about a drawing go.
struct LoadSettings {
  ReadOptions read;
  std::function<void(const std::string& warning)> warn;
};

// Loads the project file at `path` with the loader that its first bytes call
// for; a file that no other loader claims is read as a .grl project, whose
// loader then says what is wrong with it. Throws crg::Error as the chosen
// loader does (see project_file.h).
//
// A drawing is read with `settings.read` (the top-level pages it names), and
// each of its warnings (DrawingWarnings: pages that give no equipment, a
// report that will list no item) goes to `settings.warn`, where it is set.
ProjectModel LoadProject(const std::string& path, const LoadSettings& settings = {});

// The drawing at `path`, as its reader reads it with `options`. Throws
// crg::Error as the reader does, and for a file that is no drawing:
//   Project "<path>" is no drawing (diagrams.net or Visio)
Drawing ReadDrawing(const std::string& path, const ReadOptions& options);

// Whether LoadProject reads the file at `path` as a drawing (diagrams.net,
// Visio) rather than as a .grl project: the projects that only the built-in
// reader opens. False for a file that cannot be read.
bool IsDrawing(const std::string& path);

}  // namespace crg::import
