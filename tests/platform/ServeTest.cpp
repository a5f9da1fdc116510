// The loop served from a foreign program's idle calls (ServeUntilIdle) on the headless backend:
// a handler that enters a modal loop leaves the call free to return, every other window's work
// goes on meanwhile, the handlers go on in whatever order their loops end, and shutting down
// with a loop open lets its handler finish.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Platform.h"

using namespace plat;

namespace {

enum : uint32_t { MsgOpenLoop = MsgApp + 10, MsgSetFlag, MsgDouble, MsgCount };

// A modal loop per flag; what each handler did once its loop returned.
bool g_flags[3];
struct Finished {
  int loop;
  bool windowThere;
  double textWidth;
};
std::vector<Finished> g_finished;
int g_counted = 0;

intptr_t ServeProc(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case MsgOpenLoop: {
      const int i = static_cast<int>(wParam);
      RunModalLoop(&g_flags[i]);
      // Work a handler does after its dialog, on the same stack: text laid out through pango.
      Surface scratch(8, 8);
      Canvas c(scratch);
      g_finished.push_back({i, IsWindow(w), c.MeasureString("After the loop", Font::Points("Arial", 9)).width});
      return 0;
    }
    case MsgSetFlag: g_flags[wParam] = true; return 0;
    case MsgDouble: return wParam * 2;
    case MsgCount: ++g_counted; return 0;
    default: return DefWindowProc(w, msg, wParam, lParam);
  }
}

class Serve : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Init(BackendKind::Headless));
    for (bool& f : g_flags) f = false;
    g_finished.clear();
    g_counted = 0;
    ClassInfo ci{"Serving", ServeProc, 0, Cursor::Arrow, nullptr};
    ASSERT_TRUE(RegisterWindowClass(ci));
    dialogs = CreateWindow(0, "Serving", "", StylePopup | StyleVisible, 0, 0, 100, 100, nullptr, 0, 0);
    other = CreateWindow(0, "Serving", "", StylePopup | StyleVisible, 200, 0, 100, 100, nullptr, 0, 0);
    ASSERT_TRUE(dialogs && other);
  }
  void TearDown() override { Shutdown(); }
  std::vector<int> FinishedLoops() const {
    std::vector<int> v;
    for (const Finished& f : g_finished) v.push_back(f.loop);
    return v;
  }
  Wnd dialogs = nullptr, other = nullptr;
};

TEST_F(Serve, ModalLoopsLeaveTheCallFreeAndEndInAnyOrder) {
  PostMessage(dialogs, MsgOpenLoop, 0, 0);
  PostMessage(dialogs, MsgOpenLoop, 1, 0);
  PostMessage(dialogs, MsgOpenLoop, 2, 0);
  EXPECT_GE(ServeUntilIdle(), 3);
  EXPECT_EQ(WaitingModalLoops(), 3);
  EXPECT_TRUE(g_finished.empty());

  // The other window's work goes on between the calls and inside them.
  for (int round = 0; round < 3; ++round) {
    PostMessage(other, MsgCount, 0, 0);
    ServeUntilIdle();
  }
  EXPECT_EQ(g_counted, 3);

  // The middle loop ends first (from outside any handler), then the first (from a handler of
  // the other window), then the last: each handler goes on in the call that sees its flag.
  g_flags[1] = true;
  ServeUntilIdle();
  EXPECT_EQ(FinishedLoops(), std::vector<int>{1});
  PostMessage(other, MsgSetFlag, 0, 0);
  ServeUntilIdle();
  EXPECT_EQ(FinishedLoops(), (std::vector<int>{1, 0}));
  EXPECT_EQ(WaitingModalLoops(), 1);
  g_flags[2] = true;
  ServeUntilIdle();
  EXPECT_EQ(FinishedLoops(), (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(WaitingModalLoops(), 0);
  for (const Finished& f : g_finished) {
    EXPECT_TRUE(f.windowThere);
    EXPECT_GT(f.textWidth, 10.0) << "loop " << f.loop;
  }
}

TEST_F(Serve, AnotherThreadsSendIsAnsweredWhileALoopWaits) {
  PostMessage(dialogs, MsgOpenLoop, 0, 0);
  ServeUntilIdle();
  ASSERT_EQ(WaitingModalLoops(), 1);
  std::atomic<intptr_t> answer{0};
  std::thread sender([&] { answer = SendMessage(other, MsgDouble, 21, 0); });
  while (answer.load() == 0) {
    ServeUntilIdle();
    std::this_thread::yield();
  }
  sender.join();
  EXPECT_EQ(answer.load(), 42);
  EXPECT_EQ(WaitingModalLoops(), 1);
  EXPECT_TRUE(g_finished.empty());
}

TEST_F(Serve, ShutdownEndsTheOpenLoopsAndTheirHandlersFinishWithTheWindowsThere) {
  PostMessage(dialogs, MsgOpenLoop, 0, 0);
  PostMessage(other, MsgOpenLoop, 1, 0);
  ServeUntilIdle();
  ASSERT_EQ(WaitingModalLoops(), 2);
  Shutdown();
  EXPECT_EQ(WaitingModalLoops(), 0);
  ASSERT_EQ(g_finished.size(), 2u);
  for (const Finished& f : g_finished) EXPECT_TRUE(f.windowThere) << "loop " << f.loop;
}

TEST_F(Serve, WithoutLoopStacksAModalLoopStillNests) {
  // The program's own loop (PumpUntilIdle here) keeps the nested modal loop: the handler holds
  // the pump until its flag is set by work the nested loop runs.
  PostMessage(dialogs, MsgOpenLoop, 0, 0);
  PostMessage(other, MsgSetFlag, 0, 0);
  PumpUntilIdle();
  EXPECT_EQ(FinishedLoops(), std::vector<int>{0});
  EXPECT_EQ(WaitingModalLoops(), 0);
}

}  // namespace
