// The one way in for every project file that the in-process application opens: the file's
// content, not its name, chooses the loader.
#pragma once

#include <string>

#include "import/project_model.h"

namespace crg::import {

// Loads the project file at `path` with the loader that its first bytes call
// for; a file that no other loader claims is read as a .grl project, whose
// loader then says what is wrong with it. Throws crg::Error as the chosen
// loader does (see project_file.h).
ProjectModel LoadProject(const std::string& path);

// Whether LoadProject reads the file at `path` as a drawing (diagrams.net,
// Visio) rather than as a .grl project: the projects that only the built-in
// reader opens. False for a file that cannot be read.
bool IsDrawing(const std::string& path);

}  // namespace crg::import
