/*
 * Checks that block allocation and release keep the caller's pointer consistent, including after a
 * simulated failure.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "support/memory.h"

namespace {

TEST(Memory, AllocatesUsableBlocksAndReleasesThemOnce) {
  uint8_t* block = nullptr;
  ASSERT_TRUE(TryAllocate(block, 8192));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0xA5, 8192);
  ReleaseBlock(block, 8192);
  EXPECT_EQ(block, nullptr);
  ReleaseBlock(block, 8192);  // the second release does nothing
  EXPECT_EQ(block, nullptr);

  // A size of 0 succeeds too; the pointer itself is left unchecked.
  uint8_t* empty = nullptr;
  ASSERT_TRUE(TryAllocate(empty, 0));
  ReleaseBlock(empty, 0);
}

TEST(Memory, FailedAllocationGivesNullAndFalse) {
  uint8_t* first = nullptr;
  uint8_t* second = reinterpret_cast<uint8_t*>(&first);  // a stale value is cleared
  // Lets one allocation succeed and fails the next; -1 ends the simulation.
  SimulateAllocationFailure(1);
  EXPECT_TRUE(TryAllocate(first, 100));
  EXPECT_FALSE(TryAllocate(second, 100));
  EXPECT_EQ(second, nullptr);
  SimulateAllocationFailure(-1);
  EXPECT_TRUE(TryAllocate(second, 100));
  ReleaseBlock(first, 100);
  ReleaseBlock(second, 100);
}

}  // namespace
