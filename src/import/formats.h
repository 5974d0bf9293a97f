// The one table of the formats that the in-process application opens: how a
// file is told (by its first bytes; a few by their name too), which reader
// reads it, its extensions and what the open dialog offers. The loader and the
// window's open dialog both read it: a new format is one reader and one row.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "import/drawing/drawing.h"
#include "import/project_model.h"

namespace crg::import {

class ProjectFile;

// What a row stands for. A project is what the diagramming application opens
// where it is installed; a drawing is read by the in-process application on
// every build; a refused file is one that is plainly no project that can be
// read (an empty file, a drawing of a kind not read), refused with a message
// that says what it is, before the diagramming application hears of it.
enum class FormatKind { Project, Drawing, Refused };

struct Format {
  // What the file is, as messages and the open dialog name it.
  std::string_view name;
  FormatKind kind;
  // The extensions that the open dialog lists, with their dot (".vsdx"); none
  // for a refused row.
  std::span<const std::string_view> extensions;
  // Whether a file is one of this row: `head` is its first bytes (at most
  // kHeadBytes, fewer for a shorter file), `path` its name.
  bool (*claims)(std::string_view head, std::string_view path);
  // Reads the project that `file` holds (opened once, its head already read):
  // a project row; a refused row throws the crg::Error that says what the
  // file is. Empty for a drawing row.
  ProjectModel (*read)(ProjectFile& file);
  // Reads the drawing that `file` holds: a drawing row only. The loader
  // builds the project from it (project_loader.h).
  Drawing (*readDrawing)(ProjectFile& file, const ReadOptions& options);
};

// Enough of a file's first bytes to tell every format by.
inline constexpr std::size_t kHeadBytes = 4096;

// Every row, in the order in which they are asked.
std::span<const Format> Formats();

// The first row that claims the file; the .grl project when none does (its
// reader then says what is wrong with the file).
const Format& FormatOf(std::string_view head, std::string_view path);

// One entry of a file dialog's filter: "Drawings (*.drawio;*.vsdx)" with its
// patterns "*.drawio", "*.vsdx".
struct FileFilter {
  std::string description;
  std::vector<std::string> patterns;
};

// The open dialog's filter: the projects first (so that the dialog starts with
// them), then every drawing the readers take, then all files.
std::vector<FileFilter> ProjectDialogFilters();

// The same as a dialog's filter text: "description|patterns" pairs joined by
// "|", a pair's patterns joined by ";".
std::string ProjectDialogFilterText();

}  // namespace crg::import
