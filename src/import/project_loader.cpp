/*
 * Opens the file once, picks a row of the format table by its first bytes and hands the same open
 * file to that row's reader; drawings are then folded before anything counts or converts them.
 */
#include "import/project_loader.h"

#include "base/errors.h"
#include "import/file_input.h"
#include "import/formats.h"

namespace crg::import {

Drawing ReadDrawing(const std::string& path, const ReadOptions& options) {
  ProjectFile file(path);
  const Format& format = FormatOf(file.Head(kHeadBytes), path);
  if (format.kind == FormatKind::Refused) format.read(file);  // says what the file is
  // Also stops a refused file, should its read return.
  if (format.kind != FormatKind::Drawing) {
    throw Error("Project " + Quoted(path) + " is no drawing (diagrams.net or Visio)");
  }
  Drawing drawing = format.readDrawing(file, options);
  FoldViews(drawing, options);
  return drawing;
}

ProjectModel LoadProject(const std::string& path, const LoadSettings& settings) {
  ProjectFile file(path);
  const Format& format = FormatOf(file.Head(kHeadBytes), path);
  file.ReportProgress();
  // Refused files take this way too, so their own read gives the message.
  if (format.kind != FormatKind::Drawing) return format.read(file);
  Drawing drawing = format.readDrawing(file, settings.read);
  file.ReportProgress();
  FoldViews(drawing, settings.read);
  if (settings.warn) {
    // Warnings need the folded drawing, and must come before BuildProject, which is given it by
    // move.
    for (const std::string& warning : DrawingWarnings(drawing, path)) settings.warn(warning);
  }
  ProjectModel model = BuildProject(std::move(drawing), path);
  model.fromDrawing = true;
  return model;
}

bool IsDrawing(const std::string& path) {
  try {
    ProjectFile file(path);
    return FormatOf(file.Head(kHeadBytes), path).kind != FormatKind::Project;
  } catch (const Error&) {
    // A failure to read the head ends here too, not only one to open.
    return false;
  }
}

}  // namespace crg::import
