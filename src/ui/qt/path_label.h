// A bordered label that shows a file path. Its text is the whole path; when the
// path is wider than the label, the start is cut off instead of the end, so the
// file name stays in view. The whole path shows as the tool tip.
#pragma once

#include <QLabel>

namespace crg::ui {

class PathLabel : public QLabel {
  Q_OBJECT

 public:
  explicit PathLabel(QWidget* parent);

  // Sets the text (and the tool tip) to `path`.
  void setPath(const QString& path);

  // The text as it is drawn: the path, shortened at its start to fit.
  QString displayedText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace crg::ui
