/*
 * Turns the transfer's final status and two flags noted on the way into an exit code. The flags
 * are never cleared here, so they hold until the process ends.
 */
#include "frontend/run_outcome.h"

#include "frontend/transfer_settings.h"
#include "support/status.h"

namespace {

bool AbortedHere = false;
bool LineGone = false;

}  // namespace

void NoteAbortedHere() { AbortedHere = true; }
void NoteLineGone() { LineGone = true; }
bool LineWentAway() { return LineGone; }

int TransferExitCode(uint16_t Result) {
  if (!RunSettings.ExitCodeTellsResult) return 0;
  if (Result == StatusOk) return 0;
  // Both flags outrank the status, and a lost line outranks a local abort; a complete transfer has
  // already returned 0 whatever was noted.
  if (LineGone) return ExitLineGone;
  if (AbortedHere) return ExitCancelledHere;
  // The remainder drops the non-fatal offset, so a condition gives the same exit code with or
  // without it.
  switch (Result % NonFatalOffset) {
    case StatusInitCancelled:
    case StatusCancelRequested:
      return ExitCancelledByPeer;
    case StatusNoMatchingFiles:
    case StatusNoMoreFiles:
      return ExitNoMatchingFile;
    default:
      return ExitTransferFailed;
  }
}

int FatalStopExitCode() { return RunSettings.ExitCodeTellsResult ? ExitBadArgument : 0; }
