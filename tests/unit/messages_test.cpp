// Posted window messages: order, delivery from another thread, and failure
// once the window is gone.

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "tests/support/MessageLog.h"

namespace zorvane {
namespace {

using test::Message;
using test::MessageLog;

TEST(Messages, ArriveInPostingOrderFromAnyThread) {
  MessageLog log;
  EXPECT_NE(PostMessageA(log.Handle(), WM_USER + 1, 7, 0), 0);
  std::thread other([&] {
    for (WPARAM i = 0; i < 100; ++i)
      EXPECT_NE(PostMessageA(log.Handle(), WM_USER + 2, i, 0), 0);
  });
  other.join();
  ASSERT_TRUE(log.WaitForCount(WM_USER + 2, 100));
  ASSERT_EQ(log.messages.size(), 101u);
  EXPECT_EQ(log.messages[0], (Message{WM_USER + 1, 7}));
  for (WPARAM i = 0; i < 100; ++i)
    EXPECT_EQ(log.messages[i + 1], (Message{WM_USER + 2, i}));
}

TEST(Messages, PostingFailsOnceTheWindowIsGoneAndHandlesAreNotReused) {
  auto first = std::make_unique<MessageLog>();
  const HWND gone = first->Handle();
  EXPECT_NE(PostMessageA(gone, WM_USER, 0, 0), 0);  // queued, then dropped with the window
  first.reset();
  EXPECT_EQ(PostMessageA(gone, WM_USER, 0, 0), 0);
  EXPECT_EQ(PostMessageA(0, WM_USER, 0, 0), 0);

  MessageLog second;
  EXPECT_NE(second.Handle(), gone);
  EXPECT_EQ(PostMessageA(gone, WM_USER, 0, 0), 0);
  test::RunFor(std::chrono::milliseconds(20));
  EXPECT_TRUE(second.messages.empty());
}

}  // namespace
}  // namespace zorvane
