#include "ui/qt/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include "scripted_messages.h"
#include "support/scripted_file_chooser.h"
#include "support/test_support.h"
#include "ui/qt/path_label.h"

namespace crg::ui {
namespace {

using crg::testing::ScratchDir;
using crg::ui::testing::ScriptedMessages;
using crg::ui::testing::ShownMessage;

// fromStdString decodes its bytes as UTF-8, so the path's narrow form has to be UTF-8 too.
QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }
std::string U(const std::filesystem::path& path) { return path.string(); }

class MainWindowTest : public ::testing::Test {
 protected:
  // Finds a control at any depth by object name and by type, so a control of the wrong class
  // counts as missing. ADD_FAILURE records the failure without ending the test, and the caller
  // still receives the null pointer. Within the fixture this name hides the layout's enumeration
  // Control.
  template <typename T>
  T* Control(const char* name) {
    T* control = form.findChild<T*>(QString::fromLatin1(name));
    if (control == nullptr) ADD_FAILURE() << "no control " << name;
    return control;
  }
  // click() runs the connected handlers before it returns, so a test can check the outcome on its
  // next line.
  void Click(const char* button) { Control<QPushButton>(button)->click(); }

  // Chooses an existing project and a report file through the dialogs.
  void ChooseFiles() {
    crg::testing::WriteFileBytes(dir / "campus.grl", "");
    chooser.Answer(U(dir / "campus.grl"));
    Click("SelectProject");
    chooser.Answer(U(dir / "report.csv"));
    Click("SpecifyReport");
  }

  ScratchDir dir;
  RunState run;
  ScriptedMessages messages;
  crg::testing::ScriptedFileChooser chooser;
  // Stays the last member: it is built from the three above, and members are destroyed in reverse
  // order, so the window goes before the objects it was given.
  MainWindow form{run, &messages, &chooser};
};

TEST_F(MainWindowTest, WindowIsFixedSizeWithCloseBoxOnly) {
  EXPECT_EQ(form.windowTitle(), "Configuration Report Generator");
  // The layout is in twips, 1440 to the inch: at 96 dpi a length of 5775 becomes 5775 * 96 / 1440
  // = 385 pixels.
  EXPECT_EQ(form.pos(), QPoint(PixelsAt(kWindowPlace.left, 96), PixelsAt(kWindowPlace.top, 96)));
  EXPECT_EQ(form.size(),
            QSize(PixelsAt(kWindowPlace.width, 96), PixelsAt(kWindowPlace.height, 96)));
  // Equal limits are what keep the window from being resized.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
}

TEST_F(MainWindowTest, ClosingWhileIdleIsAccepted) {
  form.show();
  // close() returns whether the window accepted the close event.
  EXPECT_TRUE(form.close());
  EXPECT_FALSE(form.isVisible());
}

// The class that draws each kind of control.
const char* ClassFor(ControlKind kind) {
  switch (kind) {
    case ControlKind::Button:
      return "QPushButton";
    case ControlKind::Heading:
    case ControlKind::StatusLine:
      return "QLabel";
    case ControlKind::PathLabel:
      // Qt's class name includes the namespaces, and it is compared as text.
      return "crg::ui::PathLabel";
    case ControlKind::Frame:
      return "QGroupBox";
    case ControlKind::OptionButton:
      return "QRadioButton";
  }
  return "";
}

// Tries the base classes, so PathLabel is read as a QLabel, and push and option buttons both as
// QAbstractButton.
QString CaptionOf(QWidget* control) {
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
  if (auto* frame = qobject_cast<QGroupBox*>(control)) return frame->title();
  return {};
}

// Where `control` is drawn, in the window's coordinates.
QRect InWindow(const QWidget* control, const QWidget* window) {
  // An option button's own position is relative to its frame; mapTo carries it through the parents
  // up to the window, so that all rectangles can be compared.
  return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

TEST_F(MainWindowTest, ControlsAreTheLayoutsInKindCaptionAndTabOrder) {
  std::vector<QWidget*> inTabOrder;
  for (const ControlLayout& row : kWindowLayout) {
    SCOPED_TRACE(row.name);
    QWidget* control = Control<QWidget>(row.name);
    ASSERT_NE(control, nullptr);
    // The exact class is compared: a plain QLabel in place of a PathLabel fails here, though a
    // cast to QLabel would accept both.
    EXPECT_STREQ(control->metaObject()->className(), ClassFor(row.kind));
    EXPECT_EQ(CaptionOf(control), row.caption);
    if (row.kind == ControlKind::OptionButton) {
      EXPECT_EQ(control->parentWidget()->objectName(), LayoutOf(kOptionFrame).name);
    }
    inTabOrder.push_back(control);
  }
  // The focus chain also links widgets that never take the focus, such as labels, so the rows of
  // the table can be compared one after another. The chain is a ring; the step from the last
  // control onwards is left unchecked.
  for (std::size_t i = 0; i + 1 < inTabOrder.size(); ++i) {
    EXPECT_EQ(inTabOrder[i]->nextInFocusChain(), inTabOrder[i + 1])
        << inTabOrder[i]->objectName().toStdString();
  }
}

// As drawn: every control inside the window, and none on top of another but
// a heading on the border of the field below it (one pixel) and the options
// in their frame.
TEST_F(MainWindowTest, EveryControlLiesInsideTheWindowAndNoneOverlapsAnother) {
  const QRect client(QPoint(0, 0), form.size());
  for (const ControlLayout& a : kWindowLayout) {
    const QRect pa = InWindow(Control<QWidget>(a.name), &form);
    EXPECT_TRUE(client.contains(pa)) << a.name;
    for (const ControlLayout& b : kWindowLayout) {
      // Both references point into the same table, so comparing addresses takes each pair once,
      // with a the earlier row, and skips a control paired with itself.
      if (&a >= &b) continue;
      // Excuses the pair only when the frame's row comes before the option's; in the other order
      // the overlap would be reported. Containment is demanded instead.
      if (a.kind == ControlKind::Frame && b.kind == ControlKind::OptionButton) {
        EXPECT_TRUE(pa.contains(InWindow(Control<QWidget>(b.name), &form))) << b.name;
        continue;
      }
      const QRect overlap = pa.intersected(InWindow(Control<QWidget>(b.name), &form));
      if (overlap.isEmpty()) continue;
      const bool headingOverField =
          (a.kind == ControlKind::Heading || b.kind == ControlKind::Heading) &&
          overlap.height() <= 1;
      EXPECT_TRUE(headingOverField) << a.name << " and " << b.name << " overlap";
    }
  }
}

TEST_F(MainWindowTest, LoadSelectsComma) {
  EXPECT_TRUE(Control<QRadioButton>("CommaOption")->isChecked());
  EXPECT_FALSE(Control<QRadioButton>("TabOption")->isChecked());
}

TEST_F(MainWindowTest, EveryCaptionFitsItsControl) {
  // Showing the window polishes its widgets, so the fonts and size hints measured below are the
  // final ones.
  form.show();
  for (const ControlLayout& row : kWindowLayout) {
    SCOPED_TRACE(row.name);
    QWidget* control = Control<QWidget>(row.name);
    switch (row.kind) {
      case ControlKind::Button:
      case ControlKind::OptionButton: {
        auto* button = qobject_cast<QAbstractButton*>(control);
        // The size hint adds the style's margins or indicator to the text; the next check measures
        // the bare text.
        EXPECT_LE(button->sizeHint().width(), button->width());
        EXPECT_LT(button->fontMetrics().horizontalAdvance(button->text()), button->width());
        break;
      }
      case ControlKind::Heading: {
        auto* label = qobject_cast<QLabel*>(control);
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                  label->contentsRect().width());
        EXPECT_LE(label->fontMetrics().height(), label->contentsRect().height());
        break;
      }
      case ControlKind::Frame: {
        auto* frame = qobject_cast<QGroupBox*>(control);
        // Leaves 16 pixels beside the title: a frame 100 wide takes a title of at most 84.
        EXPECT_LE(frame->fontMetrics().horizontalAdvance(frame->title()) + 16, frame->width());
        break;
      }
      case ControlKind::StatusLine: {
        auto* progress = qobject_cast<QLabel*>(control);
        // This text changes during a run, so the widest one is measured, not the one now shown.
        EXPECT_LT(progress->fontMetrics().horizontalAdvance(kWidestStatusText),
                  progress->contentsRect().width());
        break;
      }
      case ControlKind::PathLabel:
        break;  // a long path is shortened (LongPathKeepsItsFileNameInView)
    }
  }
  // The caption after Start must fit as well.
  auto* startStop = Control<QPushButton>("StartStop");
  startStop->setText("Stop");
  EXPECT_LE(startStop->sizeHint().width(), startStop->width());
  // pixelSize() is -1 for a font set in points, so this also requires a size set in pixels.
  EXPECT_GE(form.font().pixelSize(), 8) << "the font was shrunk below legibility";
}

TEST_F(MainWindowTest, LongPathKeepsItsFileNameInView) {
  const auto deep = dir / "a very long folder name of the network group" / "and another one" /
                    "configuration reports";
  std::filesystem::create_directories(deep);
  // Only the folder exists; the report file itself is never created.
  chooser.Answer(U(deep / "campus-report-final.csv"));
  Click("SpecifyReport");
  auto* label = Control<PathLabel>("ReportLabel");
  EXPECT_EQ(label->text(), Q(deep / "campus-report-final.csv"));  // the caption is the whole path
  const QString shown = label->displayedText();
  // Proves the path really was too long for the label; otherwise the checks below would say
  // nothing about shortening.
  EXPECT_NE(shown, label->text());
  EXPECT_TRUE(shown.endsWith("/campus-report-final.csv")) << shown.toStdString();
  EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
  EXPECT_EQ(label->toolTip(), label->text());
}

// The run state holds paths in UTF-8, the labels show them as they are.
TEST_F(MainWindowTest, DialogsSetCaptionAndUtf8Path) {
  const std::string folder = (dir / "Größe Ωμέγα").string();
  std::filesystem::create_directory(folder);
  crg::testing::WriteFileBytes(folder + "/Netz ✓.grl", "");
  chooser.Answer(folder + "/Netz ✓.grl");
  Click("SelectProject");
  chooser.Answer(folder + "/Bericht.csv");
  Click("SpecifyReport");
  EXPECT_EQ(Control<QLabel>("ProjectLabel")->text(), QString::fromUtf8(folder + "/Netz ✓.grl"));
  EXPECT_EQ(run.ProjectPath, folder + "/Netz ✓.grl");
  EXPECT_EQ(Control<QLabel>("ReportLabel")->text(), QString::fromUtf8(folder + "/Bericht.csv"));
  EXPECT_EQ(run.OutputPath, folder + "/Bericht.csv");
}

TEST_F(MainWindowTest, StartChecksShowTheirMessageInABox) {
  Click("StartStop");
  // No project has been chosen, so the first check stops the start with this one message, and the
  // caption stays "Start".
  EXPECT_EQ(messages.shown, (std::vector<ShownMessage>{{"inform", kSelectProjectMessage}}));
  EXPECT_EQ(Control<QPushButton>("StartStop")->text(), "Start");
}

// Return and keypad Enter press the focused button, as Space does; on an
// option button they do nothing.
TEST_F(MainWindowTest, ReturnAndEnterPressTheFocusedButton) {
  form.show();
  // setFocus() takes effect only in the active window.
  QApplication::setActiveWindow(&form);
  auto* start = Control<QPushButton>("StartStop");
  for (const auto& [key, modifiers] :
       {std::pair{Qt::Key_Return, Qt::NoModifier}, std::pair{Qt::Key_Enter, Qt::KeypadModifier},
        std::pair{Qt::Key_Space, Qt::NoModifier}}) {
    // Cleared for each key, so that a message left by the previous key cannot pass for this one's.
    messages.shown.clear();
    start->setFocus();
    QKeyEvent press(QEvent::KeyPress, key, modifiers, key == Qt::Key_Space ? " " : "\r");
    // A button acts on Space at the release, so both events are sent. Exactly one message must
    // result, which also shows that Return and Enter do not act twice.
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, key == Qt::Key_Space ? " " : "\r");
    QApplication::sendEvent(start, &press);
    QApplication::sendEvent(start, &release);
    EXPECT_EQ(messages.shown, (std::vector<ShownMessage>{{"inform", kSelectProjectMessage}}))
        << "key " << key;
  }
  messages.shown.clear();
  auto* tab = Control<QRadioButton>("TabOption");
  tab->setFocus();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QApplication::sendEvent(tab, &press);
  EXPECT_TRUE(messages.shown.empty());
}

// The status line changes on every top-level node; it is painted with the
// event pass, not on each change.
TEST_F(MainWindowTest, StatusIsPaintedAtTheEventPassNotOnEveryChange) {
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      // Returning false lets the event go on to the label, which still paints itself.
      return false;
    }
  } counter;
  form.show();
  // Handles the paints caused by showing the window before the counter is installed; they would be
  // counted otherwise.
  QCoreApplication::processEvents();
  auto* progress = Control<QLabel>("Progress");
  progress->installEventFilter(&counter);
  for (int node = 1; node <= 100; ++node) {
    form.Logic().SetStatus("now processing node #" + std::to_string(node) + " of 100");
  }
  // A changed text only requests a repaint, and no events have been handled since the loop began.
  EXPECT_EQ(counter.paints, 0);
  form.PassPendingEvents();
  EXPECT_EQ(progress->text(), "now processing node #100 of 100");
  // Qt merges the pending requests, so 100 changes cost one paint, showing the last text.
  EXPECT_EQ(counter.paints, 1);
}

TEST(MessageBoxTest, PlainBoxHasTheProgramsNameAndOneOkButton) {
  // The box is inspected without being run, so nothing waits for a click.
  const auto box = MakePlainMessageBox(nullptr, kSelectSeparatorMessage);
  EXPECT_EQ(box->windowTitle(), "Configuration Report Generator");
  EXPECT_EQ(box->text(), kSelectSeparatorMessage);
  EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
  EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
}

}  // namespace
}  // namespace crg::ui
