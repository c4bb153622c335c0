#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/clock/bios_ticks.h"
#include "platform/pc/tick_count.h"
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

// While a transfer runs, the stop waits for it: the safe points pass over
// it, the transfer's abort test takes it once, and the end of the
// deferral ends the program with the signal's code.
TEST(ExitChainDeathTest, DeferredStopSignalEndsTheProgramOnlyAfterTheTransfer) {
  EXPECT_EXIT(
      {
        AddThree();
        SetTestTickCount(5);
        DeferStopSignals();
        raise(SIGHUP);
        PollExitSignal();
        BiosTickCount();
        Say(StopSignalPending() ? "-" : "none");
        Say(TakeStopSignal() ? "t" : "not taken");
        Say(TakeStopSignal() ? "taken twice" : "-");
        EndStopDeferral();
        Say("not reached");
      },
      ::testing::ExitedWithCode(128 + SIGHUP), "^-t-CBA$");
  // A stop that came before the transfer began ends the program at once.
  EXPECT_EXIT(
      {
        AddThree();
        raise(SIGINT);
        DeferStopSignals();
        Say("not reached");
      },
      ::testing::ExitedWithCode(128 + SIGINT), "^CBA$");
}

TEST(ExitChainDeathTest, SecondStopSignalEndsAtOnce) {
  for (bool deferred : {false, true}) {
    EXPECT_EXIT(
        {
          AddThree();
          if (deferred) DeferStopSignals();
          raise(SIGTERM);
          raise(SIGINT);
          Say("not reached");
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "^CBA$")
        << (deferred ? "during a transfer" : "");
  }
}

// A main line caught in a loop that never reaches a safe point, or a
// transfer that does not end on the stop, still ends on one stop signal,
// a few seconds later, through the chain.
TEST(ExitChainDeathTest, StopSignalEndsAMainLineThatNeverReachesASafePoint) {
  for (bool deferred : {false, true}) {
    EXPECT_EXIT(
        {
          AddThree();
          if (deferred) DeferStopSignals();
          raise(SIGTERM);
          for (;;) {
            if (deferred) PollExitSignal();
            pause();
          }
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "^CBA$")
        << (deferred ? "during a transfer" : "");
  }
}

}  // namespace
