#pragma once
// Checked allocation: a failed allocation gives a null pointer and false,
// never an abnormal end.  Releasing is null-safe and clears the pointer, so
// releasing twice is harmless.

#include <cstdint>

bool TryAllocateBytes(void*& P, uint16_t Size);
void ReleaseBytes(void*& P, uint16_t Size);

template <typename T>
bool TryAllocate(T*& P, uint16_t Size) {
  void* raw = nullptr;
  bool ok = TryAllocateBytes(raw, Size);
  P = static_cast<T*>(raw);
  return ok;
}

template <typename T>
void ReleaseBlock(T*& P, uint16_t Size) {
  void* raw = const_cast<void*>(static_cast<const void*>(P));
  ReleaseBytes(raw, Size);
  P = nullptr;
}

// For tests of the allocation-failure paths: after Successes more
// allocations, every TryAllocate fails until this is called with -1.
void SimulateAllocationFailure(int32_t Successes);
