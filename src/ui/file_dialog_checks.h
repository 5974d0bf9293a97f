// The checks a file dialog's choices ask of a chosen file, made the same way
// by every view, for a file the user chose and a chooser's answer alike. The
// view finds out what the file system says of the path with its toolkit
// (ChosenFile); what that means for the dialog, and what the user is told,
// is decided here.
#pragma once

#include <optional>
#include <string>

#include "ui/file_dialog.h"

namespace crg::ui {

// What the file system says of a chosen path and of the folder it names.
struct ChosenFile {
  bool isFolder = false;        // the path is a folder
  bool exists = false;          // a file or folder is there
  bool writable = false;        // the existing file may be written
  bool folderExists = false;    // the folder that would hold it is there
  bool folderWritable = false;  // a new file may be made in that folder
};

// `name` with `defaultExt` ("grl" or ".grl") added when its file name has no
// extension; a name that ends in a separator stays as it is.
std::string WithDefaultExtension(const std::string& name, const std::string& defaultExt);

// What a dialog of `kind` with the choices of `dialog` makes of a chosen file.
struct AnswerCheck {
  enum class Outcome { Accepted, Refused, AskFirst };
  Outcome outcome = Outcome::Accepted;
  // The refusal the user is told (the dialog then asks again), or the
  // question asked before the file is taken ("... already exists").
  std::string message;
};

// Checks the file at `shownPath` (absolute, as the user sees it) of which the
// file system says `file`.
AnswerCheck CheckAnswer(DialogKind kind, const FileDialog& dialog, const std::string& shownPath,
                        const ChosenFile& file);

}  // namespace crg::ui
