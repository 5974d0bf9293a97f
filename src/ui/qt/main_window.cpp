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

// The window's layout is given in twips; 15 twips make a pixel at 96 dpi, and
// Qt scales pixels to the screen's resolution.
constexpr int Px(int twips) { return twips / 15; }

QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(Px(left), Px(top), Px(width), Px(height));
}

void Place(QWidget* widget, const char* name, const QRect& geometry) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(geometry);
}

QLabel* BorderedLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setLineWidth(1);
  label->setIndent(2);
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

bool TextFits(const QLabel* label, const QString& text) {
  const QFontMetrics metrics = label->fontMetrics();
  const QRect area = label->contentsRect();
  return metrics.horizontalAdvance(text) + 2 * label->indent() <= area.width() &&
         metrics.height() <= area.height();
}

}  // namespace

MainWindow::MainWindow(RunState& run, UserMessages* messages,
                       MainWindowLogic::ProcessEnd endProcess)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      ownMessages_(messages == nullptr ? std::make_unique<MessageBoxes>(this) : nullptr),
      messages_(messages == nullptr ? *ownMessages_ : *messages),
      logic_(run, *this, std::move(endProcess)) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QString::fromUtf8(kProgramName));
  setFixedSize(Px(5775), Px(4200));
  move(Px(1365), Px(1575));
  CreateControls();
  ChooseFont();
  logic_.OnLoad();
}

MainWindow::~MainWindow() = default;

void MainWindow::CreateControls() {
  StartStop = new QPushButton(QStringLiteral("Start"), this);
  Place(StartStop, "StartStop", TwipsRect(2280, 3600, 1215, 495));
  Progress = BorderedLabel(this);
  Place(Progress, "Progress", TwipsRect(360, 360, 5055, 255));
  StatusHeading = PlainLabel(this, "Status:");
  Place(StatusHeading, "StatusHeading", TwipsRect(360, 120, 615, 255));
  ProjectLabel = new PathLabel(this);
  Place(ProjectLabel, "ProjectLabel", TwipsRect(360, 1200, 3615, 255));
  ProjectHeading = PlainLabel(this, "Project:");
  Place(ProjectHeading, "ProjectHeading", TwipsRect(360, 960, 615, 255));
  ReportLabel = new PathLabel(this);
  Place(ReportLabel, "ReportLabel", TwipsRect(360, 2040, 3615, 255));
  ReportHeading = PlainLabel(this, "Output File:");
  Place(ReportHeading, "ReportHeading", TwipsRect(360, 1800, 975, 255));
  SelectProject = new QPushButton(QStringLiteral("Select..."), this);
  Place(SelectProject, "SelectProject", TwipsRect(4200, 1080, 1215, 495));
  SpecifyReport = new QPushButton(QStringLiteral("Specify..."), this);
  Place(SpecifyReport, "SpecifyReport", TwipsRect(4200, 1920, 1215, 495));
  SeparatorFrame = new QGroupBox(QStringLiteral("Column Separator"), this);
  Place(SeparatorFrame, "SeparatorFrame", TwipsRect(360, 2640, 5055, 615));
  CommaOption = new QRadioButton(QStringLiteral("Comma"), SeparatorFrame);
  Place(CommaOption, "CommaOption", TwipsRect(120, 240, 2175, 255));
  TabOption = new QRadioButton(QStringLiteral("Tab"), SeparatorFrame);
  Place(TabOption, "TabOption", TwipsRect(2520, 240, 2295, 255));

  // Tab order as the layout numbers it; the labels are in the chain but take
  // no focus, so Tab moves between the buttons and the options.
  const QWidget* const order[] = {StartStop,      Progress,       StatusHeading, ProjectLabel,
                                  ProjectHeading, ReportLabel,    ReportHeading, SelectProject,
                                  SpecifyReport,  SeparatorFrame, CommaOption,   TabOption};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    QWidget::setTabOrder(const_cast<QWidget*>(order[i]), const_cast<QWidget*>(order[i + 1]));
  }
  StartStop->setFocus();

  connect(SelectProject, &QPushButton::clicked, this, [this] { logic_.OnSelectProject(); });
  connect(SpecifyReport, &QPushButton::clicked, this, [this] { logic_.OnSpecifyReport(); });
  connect(StartStop, &QPushButton::clicked, this, [this] { logic_.OnStartStop(); });
}

void MainWindow::ChooseFont() {
  constexpr int kLargestPixelSize = 11;  // 8 points at 96 dpi, the size the layout was made for
  constexpr int kSmallestPixelSize = 7;
  QFont font = QApplication::font(this);
  for (int size = kLargestPixelSize; size >= kSmallestPixelSize; --size) {
    font.setPixelSize(size);
    setFont(font);
    const bool fits = Fits(StartStop) && Fits(SelectProject) && Fits(SpecifyReport) &&
                      Fits(CommaOption) && Fits(TabOption) && Fits(StatusHeading) &&
                      Fits(ProjectHeading) && Fits(ReportHeading) &&
                      SeparatorFrame->minimumSizeHint().width() <= SeparatorFrame->width() &&
                      TextFits(Progress, QString::fromLatin1(kWidestStatusText));
    if (fits) return;
  }
}

void MainWindow::SetCaption(Control control, const std::string& text) {
  if (control == Control::Progress) {
    // Set on the label and painted with the next event pass, not here: the
    // status changes on every top-level node, and a label's change costs a
    // layout request and a paint, a round trip to the display.
    status_ = text;
    statusChanged_ = true;
    return;
  }
  const QString caption = QString::fromStdString(text);
  switch (control) {
    case Control::StartStop:
      StartStop->setText(caption);
      break;
    case Control::Progress:
      break;
    case Control::ProjectLabel:
      ProjectLabel->setPath(caption);
      break;
    case Control::ReportLabel:
      ReportLabel->setPath(caption);
      break;
    case Control::CommaOption:
      CommaOption->setText(caption);
      break;
    case Control::TabOption:
      TabOption->setText(caption);
      break;
  }
}

void MainWindow::SelectOption(Control option) {
  (option == Control::TabOption ? TabOption : CommaOption)->setChecked(true);
}

bool MainWindow::IsSelected(Control option) const {
  return (option == Control::TabOption ? TabOption : CommaOption)->isChecked();
}

void MainWindow::ShowMessage(const std::string& text, bool error) {
  if (error) {
    messages_.Fail(QString::fromStdString(text));
  } else {
    messages_.Inform(QString::fromStdString(text));
  }
}

void MainWindow::ShowFileDialog(DialogKind kind, CommonDialog& dialog) {
  ShowQtFileDialog(this, messages_, kind, dialog);
}

void MainWindow::PassPendingEvents() {
  if (statusChanged_) {
    Progress->setText(QString::fromStdString(status_));
    statusChanged_ = false;
  }
  QCoreApplication::processEvents();
}

void MainWindow::Close() {
  closing_ = true;
  close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (closing_ || logic_.OnCloseBox()) {
    event->accept();
  } else {
    event->ignore();
  }
}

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
