/*
 * Builds the fixed-size window from the table kWindowLayout and carries events and answers between
 * Qt and logic_. Construction creates the controls, then chooses a font their captions fit, and
 * calls OnLoad last, because the view methods look controls up in controls_. Button clicks go to
 * the logic, which answers through overrides such as SetCaption and ShowMessage. Status text takes
 * a detour: it waits in status_ until PassPendingEvents puts it on the label.
 */
#include "ui/qt/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "ui/qt/file_dialog.h"
#include "ui/qt/path_label.h"

namespace crg::ui {
namespace {

// The window's layout is given in twips; Qt's pixels are those of a 96 dpi
// screen, and Qt scales them to the screen's resolution.
constexpr int kQtDpi = 96;

// A twip is 1/1440 inch, so at 96 dpi 15 twips make a pixel: a width of 1500 twips becomes 100.
QRect PixelRect(const Twips& twips) {
  return QRect(PixelsAt(twips.left, kQtDpi), PixelsAt(twips.top, kQtDpi),
               PixelsAt(twips.width, kQtDpi), PixelsAt(twips.height, kQtDpi));
}

QLabel* BorderedLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setLineWidth(1);
  label->setIndent(2);
  // Plain text keeps Qt from reading a "<" in the text as markup.
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLabel* PlainLabel(QWidget* parent, const char* caption) {
  auto* label = new QLabel(QString::fromLatin1(caption), parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

// A caption fits when the control's own measure of what it needs, in its
// current font, is no wider than the control.
bool Fits(const QWidget* widget) { return widget->sizeHint().width() <= widget->width(); }

// Measures a given text instead of the label's own, which need not be the widest it will show. The
// indent counts on both sides: a text 100 pixels wide needs 104 inside the border.
bool TextFits(const QLabel* label, const QString& text) {
  const QFontMetrics metrics = label->fontMetrics();
  const QRect area = label->contentsRect();
  return metrics.horizontalAdvance(text) + 2 * label->indent() <= area.width() &&
         metrics.height() <= area.height();
}

}  // namespace

// Members are initialised in the order the header declares them, so ownMessages_ must stay ahead
// of messages_, which refers to the object it owns.
MainWindow::MainWindow(RunState& run, UserMessages* messages, FileChooser* chooser)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      ownMessages_(messages == nullptr ? std::make_unique<MessageBoxes>(this) : nullptr),
      messages_(messages == nullptr ? *ownMessages_ : *messages),
      chooser_(chooser),
      logic_(run, *this) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QString::fromUtf8(kProgramName));
  const QRect place = PixelRect(kWindowPlace);
  // The size is that of the area inside the window's frame, while move places the corner of the
  // frame itself.
  setFixedSize(place.size());
  move(place.topLeft());
  CreateControls();
  ChooseFont();
  logic_.OnLoad();
}

MainWindow::~MainWindow() = default;

// Null when the control is of another kind. A PathLabel passes as well, being a QLabel.
QLabel* MainWindow::Label(Control control) const { return qobject_cast<QLabel*>(Widget(control)); }

QPushButton* MainWindow::Button(Control control) const {
  return qobject_cast<QPushButton*>(Widget(control));
}

// The frame's row must precede those of the option buttons, which take it as their parent; with a
// null parent they would become windows of their own.
void MainWindow::CreateControls() {
  QGroupBox* frame = nullptr;
  for (const ControlLayout& row : kWindowLayout) {
    const QString caption = QString::fromLatin1(row.caption);
    QWidget* control = nullptr;
    switch (row.kind) {
      case ControlKind::Button:
        control = new QPushButton(caption, this);
        break;
      case ControlKind::Heading:
        control = PlainLabel(this, row.caption);
        break;
      case ControlKind::StatusLine:
        control = BorderedLabel(this);
        break;
      case ControlKind::PathLabel:
        control = new PathLabel(this);
        break;
      case ControlKind::Frame:
        control = frame = new QGroupBox(caption, this);
        break;
      case ControlKind::OptionButton:
        // As children of the frame, these buttons exclude one another, and their place is measured
        // from the frame's corner.
        control = new QRadioButton(caption, frame);
        break;
    }
    control->setObjectName(QString::fromLatin1(row.name));
    control->setGeometry(PixelRect(row.place));
    // Stored by the control's enum value, not by row number. The tab order below uses every entry,
    // so each control needs a row.
    controls_[static_cast<std::size_t>(row.control)] = control;
  }

  // Tab order as the layout gives it; the labels are in the chain but take
  // no focus, so Tab moves between the buttons and the options.
  for (std::size_t i = 0; i + 1 < kControlCount; ++i) {
    QWidget::setTabOrder(controls_[i], controls_[i + 1]);
  }
  Widget(Control::StartStop)->setFocus();

  connect(Button(Control::SelectProject), &QPushButton::clicked, this,
          [this] { logic_.OnSelectProject(); });
  connect(Button(Control::SpecifyReport), &QPushButton::clicked, this,
          [this] { logic_.OnSpecifyReport(); });
  connect(Button(Control::StartStop), &QPushButton::clicked, this,
          [this] { logic_.OnStartStop(); });
}

bool MainWindow::CaptionsFit() const {
  for (const ControlLayout& row : kWindowLayout) {
    const QWidget* control = Widget(row.control);
    switch (row.kind) {
      case ControlKind::Button:
      case ControlKind::OptionButton:
      case ControlKind::Heading:
        if (!Fits(control)) return false;
        break;
      case ControlKind::Frame:
        // QGroupBox reports its title's width only in minimumSizeHint. Without a layout its
        // sizeHint is invalid, with width -1, and Fits would accept any font.
        if (control->minimumSizeHint().width() > control->width()) return false;
        break;
      case ControlKind::StatusLine:
        if (!TextFits(Label(row.control), QString::fromLatin1(kWidestStatusText))) return false;
        break;
      case ControlKind::PathLabel:
        break;  // a long path is shortened to fit
    }
  }
  return true;
}

// Tries 11, 10, 9, 8 and 7 pixels and stops at the first that fits. If none does, the window keeps
// 7.
void MainWindow::ChooseFont() {
  constexpr int kLargestPixelSize = 11;  // 8 points at 96 dpi, the size the layout was made for
  constexpr int kSmallestPixelSize = 7;
  QFont font = QApplication::font(this);
  for (int size = kLargestPixelSize; size >= kSmallestPixelSize; --size) {
    font.setPixelSize(size);
    // The controls inherit the window's font, so it must be set before CaptionsFit measures them.
    setFont(font);
    if (CaptionsFit()) return;
  }
}

void MainWindow::SetCaption(Control control, const std::string& text) {
  if (control == Control::Progress) {
    // Set on the label and painted with the next event pass, not here: the
    // status changes on every top-level node, and a label's change costs a
    // layout request and a paint, a round trip to the display.
    status_ = text;
    // Later texts replace a waiting one: three changes between two passes cost one label update,
    // with the last text.
    statusChanged_ = true;
    return;
  }
  const QString caption = QString::fromStdString(text);
  QWidget* widget = Widget(control);
  // Must be tested before QLabel, its base class; otherwise the text would change but the tool tip
  // would not.
  if (auto* path = qobject_cast<PathLabel*>(widget)) {
    path->setPath(caption);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(caption);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(caption);
  } else if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
    frame->setTitle(caption);
  }
}

// `option` must name an option button, as the cast's result is used directly. Checking one
// unchecks the other options in the frame.
void MainWindow::SelectOption(Control option) {
  qobject_cast<QRadioButton*>(Widget(option))->setChecked(true);
}

bool MainWindow::IsSelected(Control option) const {
  return qobject_cast<const QRadioButton*>(Widget(option))->isChecked();
}

void MainWindow::ShowMessage(const std::string& text, bool error) {
  if (error) {
    messages_.Fail(QString::fromStdString(text));
  } else {
    messages_.Inform(QString::fromStdString(text));
  }
}

void MainWindow::ShowFileDialog(DialogKind kind, FileDialog& dialog) {
  ShowQtFileDialog(this, messages_, kind, dialog, chooser_);
}

// The label is set first so that its paint can happen in the same pass. Clicks are delivered
// inside this call, so the logic's handlers can run before it returns to its caller.
void MainWindow::PassPendingEvents() {
  if (statusChanged_) {
    Label(Control::Progress)->setText(QString::fromStdString(status_));
    statusChanged_ = false;
  }
  QCoreApplication::processEvents();
}

void MainWindow::SetEnabled(Control control, bool enabled) { Widget(control)->setEnabled(enabled); }

void MainWindow::EndEventLoop(int status) {
  // Set before close(), which calls closeEvent at once; the logic is then not asked and cannot
  // keep the window open.
  closing_ = true;
  close();
  QCoreApplication::exit(status);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (closing_ || logic_.OnCloseBox()) {
    event->accept();
  } else {
    event->ignore();
  }
}

// Auto-repeat is left out so that holding Return clicks once. With the focus on an option button,
// or nowhere, the cast gives null and the key goes on to QWidget.
void MainWindow::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !event->isAutoRepeat()) {
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
      button->click();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

}  // namespace crg::ui
