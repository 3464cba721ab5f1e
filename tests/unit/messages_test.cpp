// SPDX-License-Identifier: GPL-3.0-or-later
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

// A handler that runs a nested event loop (a modal box does) still gets the
// messages behind its own, in order, whether they were queued before or come
// while it runs; and a window destroyed by its handler gets nothing more.
TEST(Messages, ANestedEventLoopGoesOnDeliveringInOrder) {
  MessageLog log;
  bool nestedDone = false;
  log.onMessage = [&](uint32_t message, WPARAM) {
    if (message != WM_USER + 1)
      return;
    std::thread([handle = log.Handle()] { PostMessageA(handle, WM_USER + 3, 0, 0); }).join();
    nestedDone = test::RunUntil([&] { return log.Of(WM_USER + 3).size() == 1; });
  };
  PostMessageA(log.Handle(), WM_USER + 1, 0, 0);
  PostMessageA(log.Handle(), WM_USER + 2, 0, 0);
  ASSERT_TRUE(log.WaitForCount(WM_USER + 3, 1));
  EXPECT_TRUE(nestedDone);
  ASSERT_EQ(log.messages.size(), 3u);
  EXPECT_EQ(log.messages[1].message, WM_USER + 2);
  EXPECT_EQ(log.messages[2].message, WM_USER + 3);

  auto doomed = std::make_unique<MessageLog>();
  int after = 0;
  doomed->onMessage = [&](uint32_t message, WPARAM) {
    if (message == WM_USER)
      doomed.reset();
    else
      ++after;
  };
  PostMessageA(doomed->Handle(), WM_USER, 0, 0);
  PostMessageA(doomed->Handle(), WM_USER + 1, 0, 0);
  ASSERT_TRUE(test::RunUntil([&] { return doomed == nullptr; }));
  test::RunFor(std::chrono::milliseconds(20));
  EXPECT_EQ(after, 0);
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
