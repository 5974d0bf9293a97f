#include "ui/qt/file_dialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <filesystem>

#include "scripted_messages.h"
#include "support/test_support.h"

namespace crg::ui {
namespace {

using namespace dialog_flags;
using crg::testing::ScratchDir;
using crg::ui::testing::ScriptedMessages;

constexpr std::int32_t kOpenFlags = kFileMustExist | kNoChangeDir | kHideReadOnly;
constexpr std::int32_t kSaveFlags =
    kNoReadOnlyReturn | kPathMustExist | kNoChangeDir | kHideReadOnly | kOverwritePrompt;

QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

struct FilterCase {
  const char* filter;
  QStringList expected;
  friend void PrintTo(const FilterCase& c, std::ostream* out) {
    *out << ::testing::PrintToString(c.filter) << " -> "
         << ::testing::PrintToString(c.expected.join("\n").toStdString());
  }
};

class QtNameFiltersTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(QtNameFiltersTest, EachPairBecomesOneQtFilter) {
  EXPECT_EQ(QtNameFilters(QString::fromLatin1(GetParam().filter)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, QtNameFiltersTest,
    ::testing::Values(FilterCase{"Gralto Project (*.grl)|*.grl", {"Gralto Project (*.grl)"}},
                      FilterCase{"Text|*.txt|All files|*.*", {"Text (*.txt)", "All files (*.*)"}},
                      FilterCase{"Reports|*.csv;*.txt", {"Reports (*.csv *.txt)"}},
                      FilterCase{"Drawings (*.drawio;*.svg)|*.drawio;*.svg",
                                 {"Drawings (*.drawio *.svg)"}},
                      FilterCase{"", {}},
                      // A description without its pattern is not a filter.
                      FilterCase{"Dangling", {}}));

TEST(WithDefaultExtensionTest, AddsTheExtensionOnlyToANameWithout) {
  EXPECT_EQ(WithDefaultExtension("/p/campus", ".grl"), "/p/campus.grl");
  EXPECT_EQ(WithDefaultExtension("/p/campus", "grl"), "/p/campus.grl");
  EXPECT_EQ(WithDefaultExtension("/p/campus.grl", ".grl"), "/p/campus.grl");
  EXPECT_EQ(WithDefaultExtension("/p/campus.txt", ".grl"), "/p/campus.txt");
  // A dot in a folder name does not count as the file's extension.
  EXPECT_EQ(WithDefaultExtension("/p.d/campus", ".grl"), "/p.d/campus.grl");
  EXPECT_EQ(WithDefaultExtension("/p/report", ""), "/p/report");
}

std::string U(const std::filesystem::path& path) { return path.string(); }

class CommonDialogTest : public ::testing::Test {
 protected:
  void ShowOpen() { ShowQtFileDialog(nullptr, messages, DialogKind::Open, dialog); }
  void ShowSave() { ShowQtFileDialog(nullptr, messages, DialogKind::Save, dialog); }

  ScratchDir dir;
  ScriptedMessages messages;
  CommonDialog dialog;
};

TEST_F(CommonDialogTest, OpenRefusesAMissingFileAndTakesTheNextAnswer) {
  crg::testing::WriteFileBytes(dir / "campus.grl", "");
  dialog.Flags = kOpenFlags;
  dialog.DefaultExt = ".grl";
  dialog.setNextFileName(U(dir / "missing.grl"));
  dialog.setNextFileName(U(dir / "nofolder" / "x.grl"));
  dialog.setNextFileName(U(dir / "campus"));  // the default extension completes it
  ShowOpen();

  EXPECT_EQ(dialog.FileName, U(dir / "campus.grl"));
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(messages.shown[0].kind, "warn");
  EXPECT_TRUE(messages.shown[0].text.contains("File not found.")) << messages.shown[0].text;
  EXPECT_TRUE(messages.shown[1].text.contains("Path does not exist.")) << messages.shown[1].text;
}

TEST_F(CommonDialogTest, CancelLeavesFileNameAsItWas) {
  dialog.Flags = kSaveFlags;
  dialog.setNextFileName(std::nullopt);
  ShowSave();
  EXPECT_EQ(dialog.FileName, "");

  dialog.setNextFileName(U(dir / "report.csv"));
  ShowSave();
  dialog.setNextFileName(std::nullopt);
  ShowSave();
  EXPECT_EQ(dialog.FileName, U(dir / "report.csv"));

  // A refused answer followed by the end of the script is a cancel too.
  dialog.setNextFileName(U(dir / "nofolder" / "r.csv"));
  ShowSave();
  EXPECT_EQ(dialog.FileName, U(dir / "report.csv"));
}

TEST_F(CommonDialogTest, SaveAsksBeforeReplacingAnExistingFile) {
  crg::testing::WriteFileBytes(dir / "old.csv", "x");
  dialog.Flags = kSaveFlags;
  messages.answers = {false};  // No: the dialog comes back for another name
  dialog.setNextFileName(U(dir / "old.csv"));
  dialog.setNextFileName(U(dir / "new.csv"));
  ShowSave();
  EXPECT_EQ(dialog.FileName, U(dir / "new.csv"));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].kind, "ask");
  EXPECT_TRUE(messages.shown[0].text.contains("already exists")) << messages.shown[0].text;

  messages.answers = {true};
  dialog.setNextFileName(U(dir / "old.csv"));
  ShowSave();
  EXPECT_EQ(dialog.FileName, U(dir / "old.csv"));
}

TEST_F(CommonDialogTest, SaveWithoutOverwritePromptDoesNotAsk) {
  crg::testing::WriteFileBytes(dir / "old.csv", "x");
  dialog.Flags = kSaveFlags & ~kOverwritePrompt;
  dialog.setNextFileName(U(dir / "old.csv"));
  ShowSave();
  EXPECT_EQ(dialog.FileName, U(dir / "old.csv"));
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(CommonDialogTest, RefusesAFolderAndARelativeNameBecomesAbsolute) {
  dialog.Flags = kSaveFlags;
  dialog.setNextFileName(U(dir.path()));
  ShowSave();
  EXPECT_EQ(dialog.FileName, "");
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_TRUE(messages.shown[0].text.contains("folder")) << messages.shown[0].text;

  const QString before = QDir::currentPath();
  QDir::setCurrent(Q(dir.path()));
  dialog.setNextFileName("relative.csv");
  ShowSave();
  QDir::setCurrent(before);
  EXPECT_EQ(dialog.FileName, U(dir / "relative.csv"));
}

TEST_F(CommonDialogTest, NoReadOnlyReturnRefusesAReadOnlyFile) {
  const auto file = dir / "locked.csv";
  crg::testing::WriteFileBytes(file, "x");
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  if (QFileInfo(Q(file)).isWritable()) GTEST_SKIP() << "this user can write read-only files";
  EXPECT_TRUE(RefusalFor(DialogKind::Save, kSaveFlags, Q(file)).has_value());
  EXPECT_FALSE(RefusalFor(DialogKind::Save, kSaveFlags & ~kNoReadOnlyReturn, Q(file)));
}

TEST_F(CommonDialogTest, QtDialogIsSetUpFromTheMembers) {
  dialog.Flags = kOpenFlags;
  dialog.DialogTitle = "Select Project";
  dialog.Filter = "Gralto Project (*.grl)|*.grl";
  dialog.DefaultExt = ".grl";
  const auto open = MakeFileDialog(nullptr, DialogKind::Open, dialog);
  EXPECT_EQ(open->windowTitle(), "Select Project");
  EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(open->nameFilters(), QStringList{"Gralto Project (*.grl)"});
  EXPECT_EQ(open->defaultSuffix(), "grl");

  dialog.Flags = kSaveFlags;
  const auto save = MakeFileDialog(nullptr, DialogKind::Save, dialog);
  EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(save->fileMode(), QFileDialog::AnyFile);
  // The layer asks the overwrite question itself, after its own checks.
  EXPECT_TRUE(save->testOption(QFileDialog::DontConfirmOverwrite));
}

}  // namespace
}  // namespace crg::ui
