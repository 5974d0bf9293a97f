/*
 * Runs the Qt file dialogs without a user: a scripted chooser supplies the answers and scripted
 * messages record what is shown and answer the questions. An answer that is refused, or whose
 * overwrite question gets a No, makes the dialog ask the chooser again, until an answer is
 * accepted or the script gives a cancel or runs out. Only an accepted answer reaches
 * dialog.fileName, so the tests read that member and the recorded messages after each showing. The
 * files are real ones in a scratch folder.
 */
#include "ui/qt/file_dialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <filesystem>

#include "dialog_choices.h"
#include "scripted_messages.h"
#include "support/scripted_file_chooser.h"
#include "support/test_support.h"

namespace crg::ui {
namespace {

using crg::testing::ScratchDir;
using crg::ui::testing::OpenChoices;
using crg::ui::testing::SaveChoices;
using crg::ui::testing::ScriptedMessages;

QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

struct FilterCase {
  std::vector<FileFilter> filters;
  QStringList expected;
  // GoogleTest finds this friend by argument-dependent lookup and uses it to print a failing case
  // as its filters and the expected result.
  friend void PrintTo(const FilterCase& c, std::ostream* out) {
    for (const FileFilter& filter : c.filters) {
      *out << ::testing::PrintToString(filter.description) << " "
           << ::testing::PrintToString(filter.patterns) << "; ";
    }
    *out << "-> " << ::testing::PrintToString(c.expected.join("\n").toStdString());
  }
};

class QtNameFiltersTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(QtNameFiltersTest, EachEntryBecomesOneQtFilter) {
  EXPECT_EQ(QtNameFilters(GetParam().filters), GetParam().expected);
}

// Qt wants the patterns in parentheses with spaces between them. A description without them gets
// them added, as "Text" becomes "Text (*.txt)"; one that already ends in them does not get them
// twice, and "(*.drawio;*.svg)" becomes "(*.drawio *.svg)".
INSTANTIATE_TEST_SUITE_P(
    Filters, QtNameFiltersTest,
    ::testing::Values(FilterCase{{{"Gralto Project (*.grl)", {"*.grl"}}},
                                 {"Gralto Project (*.grl)"}},
                      FilterCase{{{"Text", {"*.txt"}}, {"All files", {"*.*"}}},
                                 {"Text (*.txt)", "All files (*.*)"}},
                      FilterCase{{{"Reports", {"*.csv", "*.txt"}}}, {"Reports (*.csv *.txt)"}},
                      FilterCase{{{"Drawings (*.drawio;*.svg)", {"*.drawio", "*.svg"}}},
                                 {"Drawings (*.drawio *.svg)"}},
                      FilterCase{{}, {}},
                      // A description without a pattern is not a filter.
                      FilterCase{{{"Dangling", {}}}, {}}));

std::string U(const std::filesystem::path& path) { return path.string(); }

// The members last for a whole test, so a second showing starts with the file name and the
// recorded messages that the first one left.
class FileDialogTest : public ::testing::Test {
 protected:
  void ShowOpen() { ShowQtFileDialog(nullptr, messages, DialogKind::Open, dialog, &chooser); }
  void ShowSave() { ShowQtFileDialog(nullptr, messages, DialogKind::Save, dialog, &chooser); }

  ScratchDir dir;
  ScriptedMessages messages;
  crg::testing::ScriptedFileChooser chooser;
  FileDialog dialog;
};

TEST_F(FileDialogTest, OpenRefusesAMissingFileAndTakesTheNextAnswer) {
  crg::testing::WriteFileBytes(dir / "campus.grl", "");
  // Assigning the preset replaces the whole dialog, so further members are set after it.
  dialog = OpenChoices();
  dialog.defaultExtension = "grl";
  chooser.Answer(U(dir / "missing.grl"));
  chooser.Answer(U(dir / "nofolder" / "x.grl"));
  chooser.Answer(U(dir / "campus"));  // the default extension completes it
  ShowOpen();

  EXPECT_EQ(dialog.fileName, U(dir / "campus.grl"));
  // One message for each of the two refused answers and none for the third, which is accepted.
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(messages.shown[0].kind, "warn");
  EXPECT_TRUE(messages.shown[0].text.contains("File not found.")) << messages.shown[0].text;
  EXPECT_TRUE(messages.shown[1].text.contains("Path does not exist.")) << messages.shown[1].text;
}

TEST_F(FileDialogTest, CancelLeavesFileNameAsItWas) {
  dialog = SaveChoices();
  // An answer of nullopt stands for the user's cancel.
  chooser.Answer(std::nullopt);
  ShowSave();
  EXPECT_EQ(dialog.fileName, "");

  chooser.Answer(U(dir / "report.csv"));
  ShowSave();
  // This cancel comes after a successful choice, so the earlier name must survive it, not be
  // cleared.
  chooser.Answer(std::nullopt);
  ShowSave();
  EXPECT_EQ(dialog.fileName, U(dir / "report.csv"));

  // A refused answer followed by the end of the script is a cancel too.
  chooser.Answer(U(dir / "nofolder" / "r.csv"));
  ShowSave();
  EXPECT_EQ(dialog.fileName, U(dir / "report.csv"));
}

TEST_F(FileDialogTest, SaveAsksBeforeReplacingAnExistingFile) {
  crg::testing::WriteFileBytes(dir / "old.csv", "x");
  dialog = SaveChoices();
  messages.answers = {false};  // No: the dialog comes back for another name
  chooser.Answer(U(dir / "old.csv"));
  chooser.Answer(U(dir / "new.csv"));
  ShowSave();
  EXPECT_EQ(dialog.fileName, U(dir / "new.csv"));
  // Only old.csv raises the question; new.csv does not exist and is taken at once.
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].kind, "ask");
  EXPECT_TRUE(messages.shown[0].text.contains("already exists")) << messages.shown[0].text;

  messages.answers = {true};
  chooser.Answer(U(dir / "old.csv"));
  ShowSave();
  EXPECT_EQ(dialog.fileName, U(dir / "old.csv"));
}

TEST_F(FileDialogTest, SaveWithoutOverwritePromptDoesNotAsk) {
  crg::testing::WriteFileBytes(dir / "old.csv", "x");
  dialog = SaveChoices();
  dialog.overwritePrompt = false;
  chooser.Answer(U(dir / "old.csv"));
  ShowSave();
  EXPECT_EQ(dialog.fileName, U(dir / "old.csv"));
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(FileDialogTest, RefusesAFolderAndARelativeNameBecomesAbsolute) {
  dialog = SaveChoices();
  chooser.Answer(U(dir.path()));
  ShowSave();
  // The refused folder was the only answer in the script, so the dialog then ends as cancelled and
  // the name stays empty.
  EXPECT_EQ(dialog.fileName, "");
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_TRUE(messages.shown[0].text.contains("folder")) << messages.shown[0].text;

  // The current directory belongs to the whole process, so it is put back before the check and
  // later tests do not run inside the scratch folder.
  const QString before = QDir::currentPath();
  QDir::setCurrent(Q(dir.path()));
  chooser.Answer("relative.csv");
  ShowSave();
  QDir::setCurrent(before);
  EXPECT_EQ(dialog.fileName, U(dir / "relative.csv"));
}

TEST_F(FileDialogTest, NoReadOnlyReturnRefusesAReadOnlyFile) {
  const auto file = dir / "locked.csv";
  crg::testing::WriteFileBytes(file, "x");
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  // Permission bits do not bind every user, root for one; the refusal could not happen there, so
  // the test is skipped.
  if (QFileInfo(Q(file)).isWritable()) GTEST_SKIP() << "this user can write read-only files";
  dialog = SaveChoices();
  // With the overwrite question off, the read-only refusal is the only message that can appear,
  // and the second showing accepts the file without asking.
  dialog.overwritePrompt = false;
  chooser.Answer(U(file));
  ShowSave();
  EXPECT_EQ(dialog.fileName, "");
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_TRUE(messages.shown[0].text.contains("read-only")) << messages.shown[0].text;

  // The same file is now accepted, which shows that the refusal came from this choice alone.
  dialog.refuseReadOnly = false;
  chooser.Answer(U(file));
  ShowSave();
  EXPECT_EQ(dialog.fileName, U(file));
}

// Builds the Qt dialogs without showing them and reads their settings back.
TEST_F(FileDialogTest, QtDialogIsSetUpFromTheMembers) {
  dialog = OpenChoices();
  dialog.title = "Select Project";
  dialog.filters = {{"Gralto Project (*.grl)", {"*.grl"}}};
  dialog.defaultExtension = "grl";
  const auto open = MakeFileDialog(nullptr, DialogKind::Open, dialog);
  EXPECT_EQ(open->windowTitle(), "Select Project");
  EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(open->nameFilters(), QStringList{"Gralto Project (*.grl)"});
  EXPECT_EQ(open->defaultSuffix(), "grl");

  dialog = SaveChoices();
  const auto save = MakeFileDialog(nullptr, DialogKind::Save, dialog);
  EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
  // AnyFile lets the user type a name that does not exist yet, which a save dialog needs.
  EXPECT_EQ(save->fileMode(), QFileDialog::AnyFile);
  // The layer asks the overwrite question itself, after its own checks.
  EXPECT_TRUE(save->testOption(QFileDialog::DontConfirmOverwrite));
}

}  // namespace
}  // namespace crg::ui
