#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/clock/bios_ticks.h"
#include "platform/runtime/exit_chain.h"

namespace {

void Say(const char* text) {
  ssize_t ignored = write(STDERR_FILENO, text, __builtin_strlen(text));
  (void)ignored;
}

void HandlerA() { Say("A"); }
void HandlerB() { Say("B"); }
void HandlerC() { Say("C"); }

// A handler that waits on the clock while the program ends, as closing a
// port does.
void WaitingHandler() {
  Say("W");
  BiosTickCount();
  PollExitSignal();
  Say("w");
}

void AddThree() {
  AddExitHandler(HandlerA);
  AddExitHandler(HandlerB);
  AddExitHandler(HandlerC);
}

TEST(ExitChainDeathTest, NormalEndRunsNewestFirst) {
  EXPECT_EXIT(
      {
        AddThree();
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "^CBA$");
}

TEST(ExitChainDeathTest, EachHandlerRunsOnce) {
  EXPECT_EXIT(
      {
        AddExitHandler(HandlerA);
        AddExitHandler(HandlerB);
        RunExitHandlers();
        Say("|");
        AddExitHandler(HandlerC);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^BA\\|C$");
}

// A stop signal is acted on at the main line's next safe point, which every
// waiting loop reaches through the tick count.
TEST(ExitChainDeathTest, StopSignalsEndThroughTheChainAtTheNextSafePoint) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EXIT(
        {
          AddThree();
          raise(signal);
          Say("-");
          PollExitSignal();
          Say("not reached");
        },
        ::testing::ExitedWithCode(128 + signal), "^-CBA$")
        << "signal " << signal;
  }
  EXPECT_EXIT(
      {
        AddThree();
        SetTestTickCount(5);
        raise(SIGTERM);
        Say("-");
        BiosTickCount();
        Say("not reached");
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "^-CBA$");
}

TEST(ExitChainDeathTest, HandlersMayWaitOnTheClockWhileTheProgramEnds) {
  EXPECT_EXIT(
      {
        AddExitHandler(HandlerA);
        AddExitHandler(WaitingHandler);
        raise(SIGHUP);
        PollExitSignal();
      },
      ::testing::ExitedWithCode(128 + SIGHUP), "^WwA$");
  EXPECT_EXIT(
      {
        AddExitHandler(HandlerA);
        AddExitHandler(WaitingHandler);
        raise(SIGTERM);
        std::exit(2);
      },
      ::testing::ExitedWithCode(2), "^WwA$");
}

TEST(ExitChainDeathTest, SecondStopSignalEndsAtOnce) {
  EXPECT_EXIT(
      {
        AddThree();
        raise(SIGTERM);
        raise(SIGINT);
        Say("not reached");
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "^CBA$");
}

// A main line caught in a loop that never reaches a safe point still ends
// on one stop signal, a few seconds later, through the chain.
TEST(ExitChainDeathTest, StopSignalEndsAMainLineThatNeverReachesASafePoint) {
  EXPECT_EXIT(
      {
        AddThree();
        raise(SIGTERM);
        for (;;) pause();
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "^CBA$");
}

}  // namespace
