#include "ui/form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "run/report_run.h"
#include "ui/path_label.h"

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

// Paths are kept as the file system spells them.
std::string FileSystemPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

QString WidestStatusText() { return QStringLiteral("now processing node #32767 of 32767"); }

Form1::Form1(RunState& run, UserMessages* messages)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      run_(run),
      ownMessages_(messages == nullptr ? std::make_unique<MessageBoxes>(this) : nullptr),
      messages_(messages == nullptr ? *ownMessages_ : *messages),
      fileOpenCD_(this, messages_),
      fileSaveCD_(this, messages_) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(kProgramName));
  setFixedSize(Px(5775), Px(4200));
  move(Px(1365), Px(1575));
  CreateControls();
  ChooseFont();
  Form_Load();
}

Form1::~Form1() = default;

void Form1::CreateControls() {
  StartStop = new QPushButton(QStringLiteral("Start"), this);
  Place(StartStop, "StartStop", TwipsRect(2280, 3600, 1215, 495));
  Progress = BorderedLabel(this);
  Place(Progress, "Progress", TwipsRect(360, 360, 5055, 255));
  Label1 = PlainLabel(this, "Status:");
  Place(Label1, "Label1", TwipsRect(360, 120, 615, 255));
  Project = new PathLabel(this);
  Place(Project, "Project", TwipsRect(360, 1200, 3615, 255));
  Label3 = PlainLabel(this, "Project:");
  Place(Label3, "Label3", TwipsRect(360, 960, 615, 255));
  Output_File = new PathLabel(this);
  Place(Output_File, "Output_File", TwipsRect(360, 2040, 3615, 255));
  Label4 = PlainLabel(this, "Output File:");
  Place(Label4, "Label4", TwipsRect(360, 1800, 975, 255));
  SelectProject = new QPushButton(QStringLiteral("Select..."), this);
  Place(SelectProject, "SelectProject", TwipsRect(4200, 1080, 1215, 495));
  SpecifyOutput = new QPushButton(QStringLiteral("Specify..."), this);
  Place(SpecifyOutput, "SpecifyOutput", TwipsRect(4200, 1920, 1215, 495));
  Frame1 = new QGroupBox(QStringLiteral("Column Separator"), this);
  Place(Frame1, "Frame1", TwipsRect(360, 2640, 5055, 615));
  comma = new QRadioButton(QStringLiteral("Comma"), Frame1);
  Place(comma, "comma", TwipsRect(120, 240, 2175, 255));
  chkTab = new QRadioButton(QStringLiteral("Tab"), Frame1);
  Place(chkTab, "chkTab", TwipsRect(2520, 240, 2295, 255));

  // Tab order as the layout numbers it; the labels are in the chain but take
  // no focus, so Tab moves between the buttons and the options.
  const QWidget* const order[] = {StartStop,     Progress,    Label1, Project,
                                  Label3,        Output_File, Label4, SelectProject,
                                  SpecifyOutput, Frame1,      comma,  chkTab};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    QWidget::setTabOrder(const_cast<QWidget*>(order[i]), const_cast<QWidget*>(order[i + 1]));
  }
  StartStop->setFocus();

  fileOpenCD_.DialogTitle = QStringLiteral("Select Project");
  fileOpenCD_.Filter = QStringLiteral("Gralto Project (*.grl)|*.grl");
  fileOpenCD_.DefaultExt = QStringLiteral(".grl");
  fileSaveCD_.DialogTitle = QStringLiteral("Specify Output File");

  connect(SelectProject, &QPushButton::clicked, this, [this] { SelectProject_Click(); });
  connect(SpecifyOutput, &QPushButton::clicked, this, [this] { SpecifyOutput_Click(); });
  connect(StartStop, &QPushButton::clicked, this, [this] { StartStop_Click(); });
}

void Form1::ChooseFont() {
  constexpr int kLargestPixelSize = 11;  // 8 points at 96 dpi, the size the layout was made for
  constexpr int kSmallestPixelSize = 7;
  QFont font = QApplication::font(this);
  for (int size = kLargestPixelSize; size >= kSmallestPixelSize; --size) {
    font.setPixelSize(size);
    setFont(font);
    const bool fits = Fits(StartStop) && Fits(SelectProject) && Fits(SpecifyOutput) &&
                      Fits(comma) && Fits(chkTab) && Fits(Label1) && Fits(Label3) && Fits(Label4) &&
                      Frame1->minimumSizeHint().width() <= Frame1->width() &&
                      TextFits(Progress, WidestStatusText());
    if (fits) return;
  }
}

void Form1::Form_Load() {
  SetRunning(false);
  comma->setChecked(true);
  using namespace dialog_flags;
  fileOpenCD_.Flags = kFileMustExist | kNoChangeDir | kHideReadOnly;
  fileSaveCD_.Flags =
      kNoReadOnlyReturn | kPathMustExist | kNoChangeDir | kHideReadOnly | kOverwritePrompt;
  static_assert((kFileMustExist | kNoChangeDir | kHideReadOnly) == 4108);
  static_assert((kNoReadOnlyReturn | kPathMustExist | kNoChangeDir | kHideReadOnly |
                 kOverwritePrompt) == 34830);
}

void Form1::SelectProject_Click() {
  fileOpenCD_.ShowOpen();
  Project->setPath(fileOpenCD_.FileName);
  run_.ProjectPath = FileSystemPath(fileOpenCD_.FileName);
}

void Form1::SpecifyOutput_Click() {
  fileSaveCD_.ShowSave();
  Output_File->setPath(fileSaveCD_.FileName);
  run_.OutputPath = FileSystemPath(fileSaveCD_.FileName);
}

void Form1::StartStop_Click() {
  // A click that the harvest's event pass delivers after Stop, before the
  // harvest has seen the cleared flag: the run is ending, there is nothing to do.
  if (runStarted_ && !running_) return;
  if (Project->text().isEmpty()) {
    messages_.Inform(QString::fromLatin1(kSelectProjectMessage));
    return;
  }
  if (Output_File->text().isEmpty()) {
    messages_.Inform(QString::fromLatin1(kSelectOutputMessage));
    return;
  }
  if (!comma->isChecked() && !chkTab->isChecked()) {
    messages_.Inform(QString::fromLatin1(kSelectSeparatorMessage));
    return;
  }
  // The Tab option separates columns with two spaces, not a tab character.
  run_.Separator = comma->isChecked() ? "," : "  ";
  if (!running_) {
    SetRunning(true);
    runStarted_ = true;
    StartStop->setText(QStringLiteral("Stop"));
    StartRun();
  } else {
    SetRunning(false);  // Stop: the harvest ends the program when it next looks
  }
}

void Form1::StartRun() {
  try {
    // Written or stopped, the run ends the program.
    OnRunEnded(RunReport(run_, *this));
    run_.DiagramApp.reset();
    EndProcess(kExitNormal);
  } catch (const std::exception& error) {
    // Qt does not let exceptions pass through its event handling, so the top
    // of the run is here, in the handler that started it.
    EndWithError(QString::fromLocal8Bit(error.what()));
  }
}

void Form1::SetStatus(const std::string& text) {
  Progress->setText(QString::fromStdString(text));
  Progress->repaint();
}

void Form1::HandlePendingEvents() {
  if (eventPasses_.Due(EventPassThrottle::Clock::now())) QCoreApplication::processEvents();
}

void Form1::EndWithError(const QString& error) {
  std::fprintf(stderr, "configreport: %s\n", error.toLocal8Bit().constData());
  messages_.Fail(error);
  run_.DiagramApp.reset();
  EndProcess(kExitError);
}

void Form1::EndProcess(int status) {
  ending_ = true;
  close();
  std::fflush(nullptr);
  std::_Exit(status);
}

void Form1::closeEvent(QCloseEvent* event) {
  if (ending_ || !runStarted_) {
    event->accept();  // idle: closing ends the program
    return;
  }
  // During a run closing acts as Stop: the harvest ends the program at its
  // next look at the flag, without a report.
  SetRunning(false);
  event->ignore();
}

}  // namespace crg::ui
