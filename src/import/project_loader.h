// The one way in for every project file that the in-process application
// opens: the file is opened once, and its first bytes choose the reader from
// the table of formats (formats.h).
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

// Reads the project file at `path` with the reader that its first bytes call
// for; a file that no row claims is read as a .grl project, whose reader then
// says what is wrong with it. The file is opened and read once, so that a pipe
// or a FIFO works. Throws crg::Error as the chosen reader does (see
// grl/grl_reader.h and the drawing readers), or, for a file refused for what it
// is (an empty file, a drawing of a kind not read), with a message that says
// so. Reports how far it has come as it reads (base/read_progress.h), so that
// a listener's stop ends it.
//
// A drawing is read with `settings.read` (the top-level pages it names), and
// each of its warnings (DrawingWarnings: pages that give no equipment, a
// report that will list no item) goes to `settings.warn`, where it is set.
ProjectModel LoadProject(const std::string& path, const LoadSettings& settings = {});

// The drawing at `path`, as its reader reads it with `options` and a run
// counts it (FoldViews: views of one thing counted once). Throws
// crg::Error as the reader does, and for a file that is no drawing:
//   Project "<path>" is no drawing (diagrams.net or Visio)
Drawing ReadDrawing(const std::string& path, const ReadOptions& options);

// Whether the in-process application reads the file at `path` on every build:
// a drawing (diagrams.net, Visio), or a file refused for what it is (which the
// diagramming application never hears of), rather than a .grl project. False
// for a file that cannot be opened. It opens the file, so ask it only where a
// second opening is harmless (not of a pipe).
bool IsDrawing(const std::string& path);

}  // namespace crg::import
