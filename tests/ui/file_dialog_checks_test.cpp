// The checks both views make of a chosen file, against what the file system
// says of it (the views' own tests check a real file system).
#include "ui/file_dialog_checks.h"

#include <gtest/gtest.h>

#include <string>

#include "dialog_choices.h"

namespace crg::ui {
namespace {

using Outcome = AnswerCheck::Outcome;
using crg::ui::testing::OpenChoices;
using crg::ui::testing::SaveChoices;

// A free name in a folder that takes new files. The fields a constant does not name keep their
// defaults.
constexpr ChosenFile kNew{.folderExists = true, .folderWritable = true};
constexpr ChosenFile kExisting{
    .exists = true, .writable = true, .folderExists = true, .folderWritable = true};
// The file is there but not marked writable, while its folder is, so only the file itself can be
// the reason for a refusal.
constexpr ChosenFile kReadOnly{.exists = true, .folderExists = true, .folderWritable = true};
constexpr ChosenFile kNoFolder{};
// The folder exists without being writable and holds no such file: the case of a new file that
// cannot be created.
constexpr ChosenFile kInLockedFolder{.folderExists = true};
// Every other flag is favourable, so a refusal can come only from isFolder.
constexpr ChosenFile kFolder{.isFolder = true,
                             .exists = true,
                             .writable = true,
                             .folderExists = true,
                             .folderWritable = true};

// One row of the table below: the dialog's kind and choices and the state of the file go in, the
// outcome and message are expected back.
struct CheckCase {
  const char* name;
  DialogKind kind;
  FileDialog dialog;
  ChosenFile file;
  Outcome outcome;
  std::string message;  // after the path's line
};

class CheckAnswerTest : public ::testing::TestWithParam<CheckCase> {};

// The path is only text here. CheckAnswer gets the file's state as an argument, so no such file
// has to exist.
TEST_P(CheckAnswerTest, OutcomeAndMessage) {
  const CheckCase& c = GetParam();
  const AnswerCheck check = CheckAnswer(c.kind, c.dialog, "C:\\p\\f.x", c.file);
  EXPECT_EQ(check.outcome, c.outcome);
  // An empty message in a case means that the whole message must be empty, without even the path.
  // Otherwise the path comes first: refusals go on with a line break, while the overwrite question
  // continues on the path's own line, as in "C:\p\f.x already exists."
  EXPECT_EQ(check.message, c.message.empty() ? "" : "C:\\p\\f.x" + c.message);
}

// Takes the dialog by value and clears the one choice that the member pointer names, so a case
// differs from the usual choices in a single point.
FileDialog Without(FileDialog dialog, bool FileDialog::*choice) {
  dialog.*choice = false;
  return dialog;
}

// Most cases pair up: the same file is checked with a choice set and again with it cleared. For an
// open dialog, a missing file gives "File not found." when its folder exists and "Path does not
// exist." when it does not; with fileMustExist cleared, even a missing folder is accepted. The
// name of each case becomes part of its test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Choices, CheckAnswerTest,
    ::testing::Values(
        CheckCase{"OpenExisting", DialogKind::Open, OpenChoices(), kExisting, Outcome::Accepted,
                  ""},
        CheckCase{"OpenReadOnly", DialogKind::Open, OpenChoices(), kReadOnly, Outcome::Accepted,
                  ""},
        CheckCase{"OpenMissing", DialogKind::Open, OpenChoices(), kNew, Outcome::Refused,
                  "\nFile not found.\nCheck the file name and try again."},
        CheckCase{"OpenNoFolder", DialogKind::Open, OpenChoices(), kNoFolder, Outcome::Refused,
                  "\nPath does not exist.\nCheck the path and try again."},
        CheckCase{"OpenMissingAllowed", DialogKind::Open,
                  Without(OpenChoices(), &FileDialog::fileMustExist), kNoFolder, Outcome::Accepted,
                  ""},
        CheckCase{"OpenFolder", DialogKind::Open, OpenChoices(), kFolder, Outcome::Refused,
                  "\nThis is a folder, not a file.\nChoose a file."},
        CheckCase{"SaveNew", DialogKind::Save, SaveChoices(), kNew, Outcome::Accepted, ""},
        // Only an open dialog asks for an existing file.
        CheckCase{"SaveIgnoresFileMustExist", DialogKind::Save,
                  [] {
                    // Without can only clear a choice, so this dialog is built in place to set one
                    // more.
                    FileDialog d = SaveChoices();
                    d.fileMustExist = true;
                    return d;
                  }(),
                  kNew, Outcome::Accepted, ""},
        CheckCase{"SaveExisting", DialogKind::Save, SaveChoices(), kExisting, Outcome::AskFirst,
                  " already exists.\nDo you want to replace it?"},
        CheckCase{"SaveExistingNoPrompt", DialogKind::Save,
                  Without(SaveChoices(), &FileDialog::overwritePrompt), kExisting,
                  Outcome::Accepted, ""},
        CheckCase{"SaveNoFolder", DialogKind::Save, SaveChoices(), kNoFolder, Outcome::Refused,
                  "\nPath does not exist.\nCheck the path and try again."},
        CheckCase{"SaveNoFolderAllowed", DialogKind::Save,
                  Without(SaveChoices(), &FileDialog::pathMustExist), kNoFolder, Outcome::Accepted,
                  ""},
        // A read-only file is refused before the overwrite question.
        CheckCase{"SaveReadOnly", DialogKind::Save, SaveChoices(), kReadOnly, Outcome::Refused,
                  "\nThe file is read-only.\nUse a different name."},
        CheckCase{"SaveReadOnlyAllowed", DialogKind::Save,
                  Without(SaveChoices(), &FileDialog::refuseReadOnly), kReadOnly, Outcome::AskFirst,
                  " already exists.\nDo you want to replace it?"},
        CheckCase{"SaveLockedFolder", DialogKind::Save, SaveChoices(), kInLockedFolder,
                  Outcome::Refused, "\nThe folder is write-protected.\nChoose another folder."},
        CheckCase{"SaveFolder", DialogKind::Save, SaveChoices(), kFolder, Outcome::Refused,
                  "\nThis is a folder, not a file.\nChoose a file."}),
    [](const ::testing::TestParamInfo<CheckCase>& param) { return std::string(param.param.name); });

TEST(WithDefaultExtensionTest, AddsTheExtensionOnlyToANameWithout) {
  EXPECT_EQ(WithDefaultExtension("/p/campus", ".grl"), "/p/campus.grl");
  // The extension may be given with or without its dot; the result has one dot either way.
  EXPECT_EQ(WithDefaultExtension("/p/campus", "grl"), "/p/campus.grl");
  EXPECT_EQ(WithDefaultExtension("/p/campus.grl", ".grl"), "/p/campus.grl");
  // Another extension is kept as typed, not replaced or followed by the default one.
  EXPECT_EQ(WithDefaultExtension("/p/campus.txt", ".grl"), "/p/campus.txt");
  // A dot in a folder name does not count as the file's extension.
  EXPECT_EQ(WithDefaultExtension("/p.d/campus", ".grl"), "/p.d/campus.grl");
  EXPECT_EQ(WithDefaultExtension("/p/report", ""), "/p/report");
  // A path that ends in a slash has no file name to complete, and neither has an empty one.
  EXPECT_EQ(WithDefaultExtension("/p/", "grl"), "/p/");
  EXPECT_EQ(WithDefaultExtension("", "grl"), "");
}

}  // namespace
}  // namespace crg::ui
