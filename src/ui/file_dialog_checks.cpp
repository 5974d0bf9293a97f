/*
 * Completes a file name and judges a chosen file from the arguments alone, without touching the
 * disk or keeping state. The checks run in a fixed order, and the first one that fails supplies
 * the message.
 */
#include "ui/file_dialog_checks.h"

#include <filesystem>

namespace crg::ui {

std::string WithDefaultExtension(const std::string& name, const std::string& defaultExt) {
  const std::string ext =
      !defaultExt.empty() && defaultExt.front() == '.' ? defaultExt.substr(1) : defaultExt;
  if (ext.empty() || name.empty()) return name;
  const std::filesystem::path path(name);
  if (!path.has_filename()) return name;  // ends in a separator
  // A dot anywhere in the last component counts as an extension: with "csv", "v1.2/report" becomes
  // "v1.2/report.csv", while "report." stays.
  if (path.filename().string().find('.') != std::string::npos) return name;
  return name + '.' + ext;
}

AnswerCheck CheckAnswer(DialogKind kind, const FileDialog& dialog, const std::string& shownPath,
                        const ChosenFile& file) {
  using Outcome = AnswerCheck::Outcome;
  const auto refused = [&](const char* why) {
    return AnswerCheck{Outcome::Refused, shownPath + "\n" + why};
  };
  if (file.isFolder) return refused("This is a folder, not a file.\nChoose a file.");
  const bool mustExist = kind == DialogKind::Open && dialog.fileMustExist;
  if ((mustExist || dialog.pathMustExist) && !file.folderExists) {
    return refused("Path does not exist.\nCheck the path and try again.");
  }
  if (mustExist && !file.exists) {
    return refused("File not found.\nCheck the file name and try again.");
  }
  if (dialog.refuseReadOnly) {
    if (file.exists && !file.writable) {
      return refused("The file is read-only.\nUse a different name.");
    }
    // A missing folder is not reported as write-protected; when pathMustExist is off, it passes.
    if (!file.exists && file.folderExists && !file.folderWritable) {
      return refused("The folder is write-protected.\nChoose another folder.");
    }
  }
  // Comes after every refusal, so the user is never asked to replace a file that is then refused.
  if (kind == DialogKind::Save && dialog.overwritePrompt && file.exists) {
    return {Outcome::AskFirst, shownPath + " already exists.\nDo you want to replace it?"};
  }
  return {};
}

}  // namespace crg::ui
