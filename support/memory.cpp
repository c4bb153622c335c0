#include "support/memory.h"

#include <new>

namespace {

// Allocations left before the simulated failure; negative when none is set.
int32_t SuccessesLeft = -1;

}  // namespace

bool TryAllocateBytes(void*& P, uint16_t Size) {
  P = nullptr;
  if (SuccessesLeft == 0) return false;
  P = ::operator new(Size, std::nothrow);
  if (P == nullptr) return false;
  if (SuccessesLeft > 0) --SuccessesLeft;
  return true;
}

void ReleaseBytes(void*& P, uint16_t) {
  if (P == nullptr) return;
  ::operator delete(P);
  P = nullptr;
}

void SimulateAllocationFailure(int32_t Successes) { SuccessesLeft = Successes; }
