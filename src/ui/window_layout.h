// The main window's layout, whatever toolkit draws it: where the window
// stands, the size of its client area, and every control with its kind,
// caption, place and size in twips, in tab order. Both views read this table;
// nothing else holds these numbers.
#pragma once

#include <cstddef>
#include <iterator>

namespace crg::ui {

// The window's controls, named for their job, in tab order.
enum class Control {
  StartStop,
  Progress,  // the status line
  StatusHeading,
  ProjectLabel,  // shows the project's path
  ProjectHeading,
  ReportLabel,  // shows the report's path
  ReportHeading,
  SelectProject,
  SpecifyReport,
  SeparatorFrame,
  CommaOption,
  TabOption,
};

enum class ControlKind {
  Button,
  Heading,       // a plain label that names the control below it
  StatusLine,    // a label with a single border
  PathLabel,     // a label with a single border that shows a path
  Frame,         // holds the option buttons
  OptionButton,  // in the frame
};

// A rectangle in twips (1440 make an inch).
struct Twips {
  int left, top, width, height;
  constexpr int right() const { return left + width; }
  constexpr int bottom() const { return top + height; }
};

struct ControlLayout {
  Control control;
  // The name the views give the control's widget, for tests and tools that
  // look for it.
  const char* name;
  ControlKind kind;
  const char* caption;  // ASCII
  // Relative to the window's client area; an option button's relative to
  // its frame.
  Twips place;
};

// Where the window stands on the screen, and its client area at `place`'s
// width and height.
inline constexpr Twips kWindowPlace{1365, 1575, 5775, 4200};

// clang-format off
inline constexpr ControlLayout kWindowLayout[] = {
    {Control::StartStop, "StartStop", ControlKind::Button, "Start", {2280, 3600, 1215, 495}},
    {Control::Progress, "Progress", ControlKind::StatusLine, "", {360, 360, 5055, 255}},
    {Control::StatusHeading, "StatusHeading", ControlKind::Heading, "Status:", {360, 120, 615, 255}},
    {Control::ProjectLabel, "ProjectLabel", ControlKind::PathLabel, "", {360, 1200, 3615, 255}},
    {Control::ProjectHeading, "ProjectHeading", ControlKind::Heading, "Project:", {360, 960, 615, 255}},
    {Control::ReportLabel, "ReportLabel", ControlKind::PathLabel, "", {360, 2040, 3615, 255}},
    {Control::ReportHeading, "ReportHeading", ControlKind::Heading, "Output File:", {360, 1800, 975, 255}},
    {Control::SelectProject, "SelectProject", ControlKind::Button, "Select...", {4200, 1080, 1215, 495}},
    {Control::SpecifyReport, "SpecifyReport", ControlKind::Button, "Specify...", {4200, 1920, 1215, 495}},
    {Control::SeparatorFrame, "SeparatorFrame", ControlKind::Frame, "Column Separator", {360, 2640, 5055, 615}},
    {Control::CommaOption, "CommaOption", ControlKind::OptionButton, "Comma", {120, 240, 2175, 255}},
    {Control::TabOption, "TabOption", ControlKind::OptionButton, "Tab", {2520, 240, 2295, 255}},
};
// clang-format on

inline constexpr std::size_t kControlCount = std::size(kWindowLayout);

// The row of `control`.
constexpr const ControlLayout& LayoutOf(Control control) {
  return kWindowLayout[static_cast<std::size_t>(control)];
}

// The frame that holds the option buttons.
inline constexpr Control kOptionFrame = Control::SeparatorFrame;

// `control`'s place relative to the window's client area.
constexpr Twips PlaceInWindow(Control control) {
  Twips place = LayoutOf(control).place;
  if (LayoutOf(control).kind == ControlKind::OptionButton) {
    place.left += LayoutOf(kOptionFrame).place.left;
    place.top += LayoutOf(kOptionFrame).place.top;
  }
  return place;
}

// `twips` in pixels at `dpi` dots per inch, rounded to the nearest pixel.
constexpr int PixelsAt(int twips, int dpi) { return (twips * dpi + 720) / 1440; }

// Every row stands at its control's place in the enumeration.
constexpr bool RowsFollowTheControls() {
  for (std::size_t i = 0; i < kControlCount; ++i) {
    if (static_cast<std::size_t>(kWindowLayout[i].control) != i) return false;
  }
  return true;
}
static_assert(RowsFollowTheControls());

}  // namespace crg::ui
