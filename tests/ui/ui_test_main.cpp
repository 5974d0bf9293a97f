// The window's tests need a QApplication before the first widget.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  // Headless unless the caller chose a platform (test discovery runs without
  // the test's environment).
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no application (and Qt would make its runtime
  // folder in /tmp: test discovery runs without the test's environment).
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // Death tests re-run this program for the child instead of forking a
  // process that already holds a QApplication.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
