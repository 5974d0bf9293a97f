// The window's layout table, in twips, whatever toolkit draws it: every
// control inside the window, the option buttons inside their frame, no two
// controls on top of each other. (The views' tests check the drawn controls,
// their captions' fit and their tab order against the same table.)
#include "ui/window_layout.h"

#include <gtest/gtest.h>

namespace crg::ui {
namespace {

bool Inside(const Twips& inner, const Twips& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right() <= outer.right() &&
         inner.bottom() <= outer.bottom();
}

// How far two rectangles reach into each other, in each direction (zero or
// less where they do not).
int OverlapWidth(const Twips& a, const Twips& b) {
  return std::min(a.right(), b.right()) - std::max(a.left, b.left);
}
int OverlapHeight(const Twips& a, const Twips& b) {
  return std::min(a.bottom(), b.bottom()) - std::max(a.top, b.top);
}

TEST(WindowLayoutTest, EveryControlLiesInsideTheWindowAndEveryOptionInsideItsFrame) {
  const Twips client{0, 0, kWindowPlace.width, kWindowPlace.height};
  for (const ControlLayout& row : kWindowLayout) {
    SCOPED_TRACE(row.name);
    EXPECT_GT(row.place.width, 0);
    EXPECT_GT(row.place.height, 0);
    EXPECT_TRUE(Inside(PlaceInWindow(row.control), client));
    if (row.kind == ControlKind::OptionButton) {
      EXPECT_TRUE(Inside(PlaceInWindow(row.control), PlaceInWindow(kOptionFrame)));
    }
  }
}

// A heading may reach into the border of the field below it by one pixel at
// 96 dpi (15 twips): its text ends well above, and it is drawn transparent.
TEST(WindowLayoutTest, NoTwoControlsOverlap) {
  constexpr int kHeadingReach = 15;
  for (const ControlLayout& a : kWindowLayout) {
    for (const ControlLayout& b : kWindowLayout) {
      if (&a >= &b) continue;
      const bool nested = (a.kind == ControlKind::Frame && b.kind == ControlKind::OptionButton) ||
                          (b.kind == ControlKind::Frame && a.kind == ControlKind::OptionButton);
      if (nested) continue;
      const Twips pa = PlaceInWindow(a.control);
      const Twips pb = PlaceInWindow(b.control);
      const int width = OverlapWidth(pa, pb);
      const int height = OverlapHeight(pa, pb);
      if (width <= 0 || height <= 0) continue;
      const bool headingOverField =
          (a.kind == ControlKind::Heading || b.kind == ControlKind::Heading) &&
          height <= kHeadingReach;
      EXPECT_TRUE(headingOverField)
          << a.name << " and " << b.name << " overlap by " << width << " x " << height << " twips";
    }
  }
}

// Every heading stands right above the field it names, and begins where it does.
TEST(WindowLayoutTest, EachHeadingNamesTheFieldBelowIt) {
  const std::pair<Control, Control> pairs[] = {{Control::StatusHeading, Control::Progress},
                                               {Control::ProjectHeading, Control::ProjectLabel},
                                               {Control::ReportHeading, Control::ReportLabel}};
  for (const auto& [heading, field] : pairs) {
    SCOPED_TRACE(LayoutOf(heading).name);
    EXPECT_EQ(LayoutOf(heading).kind, ControlKind::Heading);
    EXPECT_EQ(LayoutOf(heading).place.left, LayoutOf(field).place.left);
    EXPECT_LT(LayoutOf(heading).place.top, LayoutOf(field).place.top);
  }
}

TEST(WindowLayoutTest, TwipsBecomePixelsAtTheScreensResolution) {
  EXPECT_EQ(PixelsAt(1440, 96), 96);
  EXPECT_EQ(PixelsAt(5775, 96), 385);
  EXPECT_EQ(PixelsAt(5775, 192), 770);
  EXPECT_EQ(PixelsAt(255, 120), 21);  // 21.25, rounded
  EXPECT_EQ(PixelsAt(4200, 144), 420);
}

}  // namespace
}  // namespace crg::ui
