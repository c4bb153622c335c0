// The two hooks that read the keyboard: the error prompt, which shows an
// error on the bottom rows until a key is pressed, and the abort test of
// the transfer driver, which takes Escape and a stop signal.  Keys come
// from a pipe.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "engine_fixture.h"
#include "frontend/error_prompt.h"
#include "frontend/status_window.h"
#include "frontend/transfer_driver.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime/exit_chain.h"
#include "support/status.h"

namespace {

using namespace std::string_literals;

class KeyboardHooksTest : public HookTest {
 protected:
  void SetUp() override {
    HookTest::SetUp();
    ASSERT_EQ(pipe2(keys_, O_CLOEXEC), 0);
    KeyboardUseInput(keys_[0]);
  }
  void TearDown() override {
    KeyboardUseNone();
    close(keys_[0]);
    close(keys_[1]);
    HookTest::TearDown();
  }
  void Type(const std::string& keys) { ASSERT_EQ(write(keys_[1], keys.data(), keys.size()), ssize_t(keys.size())); }

  // Waits (a few seconds at most) until a key is waiting.
  static bool KeyArrives() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!KeyPressed()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Reports Code on the port as PortError does, with a helper that types
  // Key once the prompt shows on the screen; answers the frame seen then.
  std::unique_ptr<ScreenFrame> PromptWith(uint16_t code, const std::string& key) {
    auto seen = std::make_unique<ScreenFrame>();
    std::atomic<bool> shown{false};
    std::thread typist([&] {
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (std::chrono::steady_clock::now() < limit) {
        ScreenTakeFrame(*seen);
        if (seen->Cells[23 * ScreenColumns + 1].Char == 'E') {
          shown = true;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      Type(key);
    });
    LastStatus = code;
    uint16_t copy = code;
    ShowPortError(&port_, copy);
    typist.join();
    EXPECT_EQ(copy, code);
    if (!shown) return nullptr;
    return seen;
  }

  static std::string FrameText(const ScreenFrame& frame, int row, int column, int count) {
    std::string text;
    for (int c = column; c < column + count; ++c)
      text += static_cast<char>(frame.Cells[(row - 1) * ScreenColumns + (c - 1)].Char);
    return text;
  }

  int keys_[2];
};

TEST_F(KeyboardHooksTest, ErrorPromptShowsTheFullCodeAndWaitsForAKey) {
  const struct {
    uint16_t Code;
    const char* Line;
    std::string Key;
  } cases[] = {
      {StatusOutOfMemory, "Error during processing (8): Insufficient memory", "x"},
      {12923, "Error during processing (12923): Timed out waiting for data", "\x1b[A"},  // an extended key
      {StatusOutOfMemory, "Error during processing (8): Insufficient memory", "\0"s},    // Ctrl-@
  };
  ScreenPutText(24, 1, "beneath the prompt", NormalAttr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    const auto seen = PromptWith(c.Code, c.Key);
    ASSERT_NE(seen, nullptr) << "the prompt never showed";
    const std::string line = c.Line;
    EXPECT_EQ(FrameText(*seen, 24, 2, 78), line + std::string(78 - line.size(), ' '));
    EXPECT_EQ(FrameText(*seen, 23, 27, 27), " Press any key to continue ");
    EXPECT_EQ(seen->Cells[23 * ScreenColumns + 1].Attr, ValueAttr);
    EXPECT_EQ(seen->Cells[22 * ScreenColumns + 0].Char, 214);  // the frame starts at column 1
    // The key was taken, both codes of an extended one, and the screen is back.
    EXPECT_FALSE(KeyPressed());
    EXPECT_EQ(ScreenWindowsOpen(), 0);
    EXPECT_EQ(TextAt(24, 1, 18), "beneath the prompt");
  }
}

TEST_F(KeyboardHooksTest, ErrorPromptStaysSilentDuringATransferAndForNoError) {
  for (uint16_t code : {uint16_t(9902), uint16_t(NonFatalOffset)}) {
    port_.ProtocolActive = code != NonFatalOffset;
    LastStatus = code;
    uint16_t copy = code;
    ShowPortError(&port_, copy);  // returns at once: no key is waiting
    EXPECT_EQ(ScreenWindowsOpen(), 0);
  }
}

TEST_F(KeyboardHooksTest, OnlyEscapeAbortsAndOtherKeysAreDropped) {
  EXPECT_FALSE(EscapePressed());  // no key waiting
  const struct {
    std::string Keys;
    bool Abort;
  } cases[] = {{"a", false}, {"\x1b[A", false}, {"\x1b", true}, {"\r", false}, {"\0"s, false}};
  for (const auto& c : cases) {
    Type(c.Keys);
    ASSERT_TRUE(KeyArrives());
    EXPECT_EQ(EscapePressed(), c.Abort) << int(c.Keys[0]);
    EXPECT_FALSE(KeyPressed());
  }
}

// A stop signal while a transfer runs is the abort test's once, so that
// the engine ends as on Escape; a prompt for a key does not hold the end
// up; and the program ends with the signal's code once the result is out.
TEST_F(KeyboardHooksTest, AStopSignalAbortsTheTransferOnceAndEndsTheProgramAfterIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the keyboard's thread in the child too
  const auto say = [](const char* text) { (void)!write(STDERR_FILENO, text, std::strlen(text)); };
  EXPECT_EXIT(
      {
        InstallExitChain();
        DeferStopSignals();
        raise(SIGTERM);
        PollExitSignal();
        say(TransferAbortRequested() ? "abort " : "none ");
        say(TransferAbortRequested() ? "again " : "once ");
        say(ReadKey() == 13 ? "no key " : "a key ");
        EndStopDeferral();
        say("not reached");
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "^abort once no key $");
}

}  // namespace
