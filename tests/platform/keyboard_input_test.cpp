// The keyboard reading a terminal (a pseudo-terminal here) or a pipe.

#include <fcntl.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/clock/bios_ticks.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime/exit_chain.h"

namespace {

class Pty {
 public:
  Pty() { EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0); }
  ~Pty() {
    close(master_);
    close(slave_);
  }
  int Slave() const { return slave_; }
  void Type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

 private:
  int master_ = -1, slave_ = -1;
};

class KeyboardInputTest : public ::testing::Test {
 protected:
  // The keyboard lets go of its input before the input is closed.
  void TearDown() override { KeyboardUseNone(); }

  // Waits (at most a few seconds) for a key to be waiting.
  static bool AwaitKey() {
    for (int i = 0; i < 3000 && !KeyPressed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return KeyPressed();
  }

  Pty pty_;
};

TEST_F(KeyboardInputTest, TheTerminalIsRawWhileReadAndGivenBackAfter) {
  termios before{};
  ASSERT_EQ(tcgetattr(pty_.Slave(), &before), 0);
  KeyboardUseInput(pty_.Slave());
  termios raw{};
  ASSERT_EQ(tcgetattr(pty_.Slave(), &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_NE(raw.c_lflag & ISIG, 0u);  // Ctrl-C still stops the run
  EXPECT_EQ(raw.c_cc[VSUSP], _POSIX_VDISABLE);

  KeyboardRelease();
  termios after{};
  ASSERT_EQ(tcgetattr(pty_.Slave(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(0, memcmp(after.c_cc, before.c_cc, sizeof after.c_cc));
  KeyboardRelease();  // again: harmless
}

TEST_F(KeyboardInputTest, KeysFromTheTerminalWithEscapeToldApartFromSequences) {
  KeyboardUseInput(pty_.Slave());
  EXPECT_FALSE(KeyPressed());

  pty_.Type("\x1b[A");
  ASSERT_TRUE(AwaitKey());
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 72);
  EXPECT_FALSE(KeyPressed());

  // A lone Escape arrives once its short wait is over; ReadKey waits for it.
  pty_.Type("\x1b");
  EXPECT_EQ(ReadKey(), 27);

  pty_.Type("q\r\x1b[24~");
  EXPECT_EQ(ReadKey(), 'q');
  EXPECT_EQ(ReadKey(), 13);  // Enter is CR, as on the PC
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 134);
}

TEST_F(KeyboardInputTest, NoKeyboardHasNoKeysAndNeverHoldsAPrompt) {
  KeyboardUseNone();
  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(ReadKey(), 13);

  // Input that ends: the keys typed before it are read, then the prompt goes on.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  KeyboardUseInput(fds[0]);
  ASSERT_EQ(write(fds[1], "a\x1b", 2), 2);
  close(fds[1]);
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(ReadKey(), 27);
  EXPECT_EQ(ReadKey(), 13);
  EXPECT_FALSE(KeyPressed());
  KeyboardUseNone();
  close(fds[0]);
}

TEST_F(KeyboardInputTest, APasteArrivesWholeAndInOrder) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  KeyboardUseInput(fds[0]);
  std::string paste;
  for (int i = 0; i < 60; ++i) paste += static_cast<char>('A' + i % 26);
  paste += "\x1b[B";
  ASSERT_EQ(write(fds[1], paste.data(), paste.size()), ssize_t(paste.size()));
  close(fds[1]);
  std::string read;
  for (std::uint8_t key; (key = ReadKey()) != 13;) read += static_cast<char>(key);
  EXPECT_EQ(read, paste.substr(0, 60) + std::string("\0P", 2));
  KeyboardUseNone();
  close(fds[0]);
}

// Two stop signals while the main line waits for a key: the second ends
// the program from the signal side, the main line still inside its wait,
// and the keyboard's release must not wait on what that wait holds.
TEST_F(KeyboardInputTest, ASecondStopSignalEndsTheProgramFromInsideTheWaitForAKey) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the keyboard's thread in the child too
  const auto endedByAStop = [](int status) {
    return WIFEXITED(status) && (WEXITSTATUS(status) == 128 + SIGINT || WEXITSTATUS(status) == 128 + SIGTERM);
  };
  EXPECT_EXIT(
      {
        InstallExitChain();
        SetTestTickCount(5);  // the idle poll between waits does not sleep
        KeyboardUseInput(pty_.Slave());
        const pthread_t main = pthread_self();
        std::thread([main] {
          // Like the program's own threads it takes no signal, so that the
          // grace period's alarm cannot rescue a main line stuck in the chain.
          sigset_t all;
          sigfillset(&all);
          pthread_sigmask(SIG_BLOCK, &all, nullptr);
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          pthread_kill(main, SIGTERM);
          pthread_kill(main, SIGINT);
          // A main line held in the handlers never ends by itself.
          std::this_thread::sleep_for(std::chrono::seconds(5));
          _exit(99);
        }).detach();
        ReadKey();
        pause();
      },
      endedByAStop, "");
}

}  // namespace
