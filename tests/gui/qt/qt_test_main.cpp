// The tests of the window share one QApplication on the platform the build
// names (offscreen), made before GoogleTest lists or runs anything.

#include <gtest/gtest.h>

#include <QApplication>

#include "gui/qt/template_font.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", SONALT_TEST_QPA_PLATFORM);
  QApplication application(argc, argv);
  sonalt::InstallTemplateFontSubstitutes();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
