// SPDX-License-Identifier: GPL-3.0-or-later
// Rendering tests need an application object before any widget exists.
//
// Listing the tests (CTest's discovery runs the program with
// --gtest_list_tests, also under ThreadSanitizer) makes no application: an
// application on the X11 platform starts Qt's event-reader thread, and the
// listing must start nothing that threads.

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests))
    return RUN_ALL_TESTS();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
