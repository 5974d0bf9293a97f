/*
 * Drives the configuration window through its real Qt controls, found by object name, and compares
 * captions, geometry, stored paths and messages with the expected values. The fixture gives each
 * test a fresh window over its own RunState and scratch folder. A test queues a file name, or a
 * cancel, on a dialog object, clicks the button that uses that dialog, and then reads the label
 * and the RunState. Messages end up in a list that the tests compare, so no test waits for a user.
 * The Start clicks here all stop at a check, so no harvest is run.
 */
#include "ui/form1.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include "scripted_messages.h"
#include "support/test_support.h"
#include "ui/path_label.h"

namespace crg::ui {
namespace {

using crg::testing::ScratchDir;
using crg::ui::testing::ScriptedMessages;
using crg::ui::testing::ShownMessage;

QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

class Form1Test : public ::testing::Test {
 protected:
  // findChild searches all descendants and matches both name and type, so a control of another
  // class also counts as missing. The failure is recorded with ADD_FAILURE because the ASSERT
  // macros cannot be used in a function that returns a value; the null pointer still goes back to
  // the caller.
  template <typename T>
  T* Control(const char* name) {
    T* control = form.findChild<T*>(QString::fromLatin1(name));
    if (control == nullptr) ADD_FAILURE() << "no control " << name;
    return control;
  }
  // click() runs the connected handler before it returns, so a dialog's answer must be queued
  // before this call and the results can be checked right after it.
  void Click(const char* button) { Control<QPushButton>(button)->click(); }

  // Chooses an existing project and a report file through the dialogs.
  void ChooseFiles() {
    crg::testing::WriteFileBytes(dir / "campus.grl", "");
    form.FileOpenCD().setNextFileName(Q(dir / "campus.grl"));
    Click("SelectProject");
    form.FileSaveCD().setNextFileName(Q(dir / "report.csv"));
    Click("SpecifyOutput");
  }

  // The order matters: form works on run and messages, so it is declared after them and destroyed
  // before them.
  ScratchDir dir;
  RunState run;
  ScriptedMessages messages;
  Form1 form{run, &messages};
};

TEST_F(Form1Test, WindowIsFixedSizeWithCloseBoxOnly) {
  EXPECT_EQ(form.windowTitle(), "Configuration Report Generator");
  // Both conversions use 15 twips to the pixel: 1365 / 15 = 91 and 1575 / 15 = 105.
  EXPECT_EQ(form.pos(), QPoint(91, 105));   // 1365, 1575 twips
  EXPECT_EQ(form.size(), QSize(385, 280));  // 5775 x 4200 twips
  // Equal minimum and maximum sizes are what keep the window from being resized.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
}

TEST_F(Form1Test, ClosingWhileIdleIsAccepted) {
  // Shown first, since a window that was never shown would pass the visibility check below without
  // having been closed.
  form.show();
  EXPECT_TRUE(form.close());
  EXPECT_FALSE(form.isVisible());
}

// One expected control. The order of the rows is itself checked, as the tab order, so a new
// control must be added at its place in that order.
struct ControlRow {
  const char* name;
  const char* className;
  const char* caption;
  QRect twips;  // left, top, width, height
};

TEST_F(Form1Test, ControlsHaveTheirKindCaptionPlaceAndTabOrder) {
  const ControlRow rows[] = {
      {"StartStop", "QPushButton", "Start", {2280, 3600, 1215, 495}},
      {"Progress", "QLabel", "", {360, 360, 5055, 255}},
      {"Label1", "QLabel", "Status:", {360, 120, 615, 255}},
      {"Project", "crg::ui::PathLabel", "", {360, 1200, 3615, 255}},
      {"Label3", "QLabel", "Project:", {360, 960, 615, 255}},
      {"Output_File", "crg::ui::PathLabel", "", {360, 2040, 3615, 255}},
      {"Label4", "QLabel", "Output File:", {360, 1800, 975, 255}},
      {"SelectProject", "QPushButton", "Select...", {4200, 1080, 1215, 495}},
      {"SpecifyOutput", "QPushButton", "Specify...", {4200, 1920, 1215, 495}},
      {"Frame1", "QGroupBox", "Column Separator", {360, 2640, 5055, 615}},
      {"comma", "QRadioButton", "Comma", {120, 240, 2175, 255}},
      {"chkTab", "QRadioButton", "Tab", {2520, 240, 2295, 255}},
  };
  std::vector<QWidget*> inTabOrder;
  for (const ControlRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Looked up as a plain QWidget so that a control of the wrong class is reported by the class
    // name check instead of as missing.
    QWidget* control = Control<QWidget>(row.name);
    ASSERT_NE(control, nullptr);
    EXPECT_STREQ(control->metaObject()->className(), row.className);
    QString caption;
    // A PathLabel passes the QLabel cast too, and its text() is the whole path, not the shortened
    // form it displays.
    if (auto* label = qobject_cast<QLabel*>(control)) caption = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control)) caption = button->text();
    if (auto* frame = qobject_cast<QGroupBox*>(control)) caption = frame->title();
    EXPECT_EQ(caption, row.caption);
    const QRect& t = row.twips;
    // Start, for example, goes from 2280, 3600, 1215, 495 twips to 152, 240, 81, 33 pixels. Every
    // value in the table divides by 15 without a remainder. geometry() is relative to the parent,
    // so the two options are placed within Frame1.
    EXPECT_EQ(control->geometry(), QRect(t.x() / 15, t.y() / 15, t.width() / 15, t.height() / 15));
    inTabOrder.push_back(control);
  }
  // The shared parent also makes the options exclude each other, since Qt groups auto-exclusive
  // buttons by parent.
  EXPECT_EQ(form.findChild<QRadioButton*>("comma")->parentWidget()->objectName(), "Frame1");
  EXPECT_EQ(form.findChild<QRadioButton*>("chkTab")->parentWidget()->objectName(), "Frame1");
  // The focus chain holds labels and the frame as well as controls that take focus. It is a ring,
  // so the last row is not compared with a successor.
  for (std::size_t i = 0; i + 1 < inTabOrder.size(); ++i) {
    EXPECT_EQ(inTabOrder[i]->nextInFocusChain(), inTabOrder[i + 1])
        << inTabOrder[i]->objectName().toStdString();
  }
}

TEST_F(Form1Test, LoadSelectsCommaAndSetsTheDialogs) {
  EXPECT_FALSE(form.Running());
  EXPECT_TRUE(Control<QRadioButton>("comma")->isChecked());
  EXPECT_FALSE(Control<QRadioButton>("chkTab")->isChecked());
  EXPECT_EQ(form.FileOpenCD().Flags, 4108);
  EXPECT_EQ(form.FileSaveCD().Flags, 34830);
  EXPECT_EQ(form.FileOpenCD().DialogTitle, "Select Project");
  EXPECT_EQ(form.FileOpenCD().Filter, "Gralto Project (*.grl)|*.grl");
  EXPECT_EQ(form.FileOpenCD().DefaultExt, ".grl");
  EXPECT_EQ(form.FileSaveCD().DialogTitle, "Specify Output File");
  EXPECT_EQ(form.FileSaveCD().Filter, "");
  EXPECT_EQ(form.FileSaveCD().DefaultExt, "");
}

TEST_F(Form1Test, EveryCaptionFitsItsControl) {
  form.show();
  for (const char* name : {"StartStop", "SelectProject", "SpecifyOutput", "comma", "chkTab"}) {
    auto* button = Control<QAbstractButton>(name);
    EXPECT_LE(button->sizeHint().width(), button->width()) << name;
    EXPECT_LT(button->fontMetrics().horizontalAdvance(button->text()), button->width()) << name;
  }
  // The captions after Start and during the run must fit as well.
  auto* startStop = Control<QPushButton>("StartStop");
  // The text is set directly, which tests the other caption's width without a run.
  startStop->setText("Stop");
  EXPECT_LE(startStop->sizeHint().width(), startStop->width());
  for (const char* name : {"Label1", "Label3", "Label4"}) {
    auto* label = Control<QLabel>(name);
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
        << name;
    EXPECT_LE(label->fontMetrics().height(), label->contentsRect().height()) << name;
  }
  auto* frame = Control<QGroupBox>("Frame1");
  EXPECT_LE(frame->fontMetrics().horizontalAdvance(frame->title()) + 16, frame->width());
  auto* progress = Control<QLabel>("Progress");
  EXPECT_LT(progress->fontMetrics().horizontalAdvance(WidestStatusText()),
            progress->contentsRect().width());
  // pixelSize() is -1 for a font sized in points, so this also requires a size set in pixels.
  EXPECT_GE(form.font().pixelSize(), 8) << "the font was shrunk below legibility";
}

TEST_F(Form1Test, LongPathKeepsItsFileNameInView) {
  const auto deep = dir / "a very long folder name of the network group" / "and another one" /
                    "configuration reports";
  std::filesystem::create_directories(deep);
  form.FileSaveCD().setNextFileName(Q(deep / "campus-report-final.csv"));
  Click("SpecifyOutput");
  auto* label = Control<PathLabel>("Output_File");
  EXPECT_EQ(label->text(), Q(deep / "campus-report-final.csv"));  // the caption is the whole path
  const QString shown = label->displayedText();
  // The path must be too long for the 241-pixel label; otherwise nothing is shortened and this
  // check fails.
  EXPECT_NE(shown, label->text());
  EXPECT_TRUE(shown.endsWith("/campus-report-final.csv")) << shown.toStdString();
  EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
  EXPECT_EQ(label->toolTip(), label->text());
}

TEST_F(Form1Test, DialogsSetCaptionAndPath) {
  ChooseFiles();
  EXPECT_EQ(Control<QLabel>("Project")->text(), Q(dir / "campus.grl"));
  EXPECT_EQ(run.ProjectPath, (dir / "campus.grl").string());
  EXPECT_EQ(Control<QLabel>("Output_File")->text(), Q(dir / "report.csv"));
  EXPECT_EQ(run.OutputPath, (dir / "report.csv").string());
}

TEST_F(Form1Test, CancelledFirstChoiceLeavesPathsEmptyAndStartAsksForThem) {
  // std::nullopt plays the part of a cancelled dialog.
  form.FileOpenCD().setNextFileName(std::nullopt);
  Click("SelectProject");
  EXPECT_EQ(Control<QLabel>("Project")->text(), "");
  EXPECT_EQ(run.ProjectPath, "");
  Click("StartStop");
  // Comparing the whole list also proves that no second message followed.
  EXPECT_EQ(messages.shown, (std::vector<ShownMessage>{{"inform", kSelectProjectMessage}}));

  // A cancel after a choice keeps the choice.
  ChooseFiles();
  form.FileSaveCD().setNextFileName(std::nullopt);
  Click("SpecifyOutput");
  EXPECT_EQ(Control<QLabel>("Output_File")->text(), Q(dir / "report.csv"));
  EXPECT_EQ(run.OutputPath, (dir / "report.csv").string());
}

// Each flag tells whether that choice is made before Start. `what` becomes part of the test's
// name, so it must be unique and hold no spaces.
struct CheckCase {
  const char* what;
  bool project;
  bool output;
  bool separator;
  const char* message;
};

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second ::testing::Test base.
class Form1CheckTest : public Form1Test, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(Form1CheckTest, StartShowsTheFirstFailingCheckAndStaysIdle) {
  const CheckCase& c = GetParam();
  // The file exists in every case, so NoProject differs by the missing choice, not by a missing
  // file.
  crg::testing::WriteFileBytes(dir / "campus.grl", "");
  if (c.project) {
    form.FileOpenCD().setNextFileName(Q(dir / "campus.grl"));
    Click("SelectProject");
  }
  if (c.output) {
    form.FileSaveCD().setNextFileName(Q(dir / "report.csv"));
    Click("SpecifyOutput");
  }
  if (!c.separator) {
    // Not possible with the mouse: an option button cannot be cleared by a click.
    for (const char* name : {"comma", "chkTab"}) {
      auto* option = Control<QRadioButton>(name);
      // Must come before setChecked(false): Qt does not let the checked button of an exclusive
      // group be unchecked.
      option->setAutoExclusive(false);
      option->setChecked(false);
    }
  }
  Click("StartStop");
  EXPECT_EQ(messages.shown, (std::vector<ShownMessage>{{"inform", c.message}}));
  EXPECT_FALSE(form.Running());
  EXPECT_EQ(Control<QPushButton>("StartStop")->text(), "Start");
  // Comma is already selected at load, yet the separator stays empty until Start gets past its
  // checks.
  EXPECT_EQ(run.Separator, "") << "the separator is set only after the checks pass";
}

// Nothing fails all three checks and still expects the project message, which pins the project
// check as the first.
INSTANTIATE_TEST_SUITE_P(
    Checks, Form1CheckTest,
    ::testing::Values(CheckCase{"NoProject", false, true, true, kSelectProjectMessage},
                      CheckCase{"Nothing", false, false, false, kSelectProjectMessage},
                      CheckCase{"NoOutput", true, false, true, kSelectOutputMessage},
                      CheckCase{"NoSeparator", true, true, false, kSelectSeparatorMessage}),
    [](const auto& instance) { return std::string(instance.param.what); });

TEST(MessageBoxTest, PlainBoxHasTheProgramsNameAndOneOkButton) {
  // The box is built and inspected but not executed, so the test does not block.
  const auto box = MakePlainMessageBox(nullptr, kSelectSeparatorMessage);
  EXPECT_EQ(box->windowTitle(), "Configuration Report Generator");
  EXPECT_EQ(box->text(), kSelectSeparatorMessage);
  EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
  EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
}

}  // namespace
}  // namespace crg::ui
