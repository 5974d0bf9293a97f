/*
 * Paints the path itself in place of QLabel: text() stays whole, and the shortened form is worked
 * out at each paint, so it follows the label's current width and font.
 */
#include "ui/qt/path_label.h"

#include <QPainter>

namespace crg::ui {

PathLabel::PathLabel(QWidget* parent) : QLabel(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  setIndent(2);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setTextFormat(Qt::PlainText);
}

void PathLabel::setPath(const QString& path) {
  setText(path);
  setToolTip(path);
}

// Uses the same width as the area in paintEvent: 200 pixels inside the border leave 196 for the
// text.
QString PathLabel::displayedText() const {
  const int width = contentsRect().width() - 2 * indent();
  return fontMetrics().elidedText(text(), Qt::ElideLeft, width);
}

void PathLabel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);  // the border only
  QPainter painter(this);
  const QRect area = contentsRect().adjusted(indent(), 0, -indent(), 0);
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  painter.drawText(area, static_cast<int>(alignment()), displayedText());
}

}  // namespace crg::ui
