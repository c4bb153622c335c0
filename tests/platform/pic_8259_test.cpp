// The interrupt controller model: masks, edges, in-service state and the
// end-of-interrupt commands.

#include <gtest/gtest.h>

#include "platform/pc/pic_8259.h"

namespace {

TEST(Pic8259, MaskHoldsARequestBackUntilCleared) {
  Pic8259 pic(0x08, 0xFF);
  pic.SetInput(4, true);
  EXPECT_EQ(pic.Pending(), -1);
  pic.Write(0, 0x0A);  // OCW3: read IRR
  EXPECT_EQ(pic.Read(0), 0x10) << "the request is latched under the mask";
  pic.Write(1, 0xEF);
  EXPECT_EQ(pic.Read(1), 0xEF);
  EXPECT_EQ(pic.Pending(), 4);
}

TEST(Pic8259, InServiceHoldsOffItsLineAndLowerOnesUntilEndOfInterrupt) {
  Pic8259 pic(0x08, 0x00);
  pic.SetInput(4, true);
  EXPECT_EQ(pic.Acknowledge(4), 4);
  pic.Write(0, 0x0B);  // OCW3: read ISR
  EXPECT_EQ(pic.Read(0), 0x10);
  // A fresh edge on the same line waits for the end of interrupt.
  pic.SetInput(4, false);
  pic.SetInput(4, true);
  pic.SetInput(5, true);
  EXPECT_EQ(pic.Pending(), -1);
  pic.SetInput(3, true);
  EXPECT_EQ(pic.Pending(), 3) << "a higher priority line still gets through";
  pic.Acknowledge(3);
  pic.Write(0, 0x20);  // non-specific EOI ends the highest in service: 3
  EXPECT_EQ(pic.Isr(), 0x10);
  EXPECT_EQ(pic.Pending(), -1);
  pic.Write(0, 0x20);
  EXPECT_EQ(pic.Isr(), 0x00);
  EXPECT_EQ(pic.Pending(), 4);
  pic.Acknowledge(4);
  pic.Write(0, 0x64);  // specific EOI for line 4
  EXPECT_EQ(pic.Pending(), 5);
}

TEST(Pic8259, RequestsAreEdgesThatMustLastUntilAcknowledged) {
  Pic8259 pic(0x08, 0x00);
  pic.SetInput(3, true);
  pic.Acknowledge(3);
  pic.Write(0, 0x20);
  EXPECT_EQ(pic.Pending(), -1) << "a level held high is not a new request";
  pic.SetInput(3, false);
  pic.SetInput(3, true);
  pic.SetInput(3, false);
  EXPECT_EQ(pic.Pending(), -1) << "a request withdrawn before its acknowledge is gone";
}

TEST(Pic8259, InitialisationSetsTheVectorBaseAndClearsTheMask) {
  Pic8259 pic(0x08, 0xB8);
  pic.Write(0, 0x11);  // ICW1: edge, cascade, ICW4 follows
  pic.Write(1, 0x50);  // ICW2: vector base
  pic.Write(1, 0x04);  // ICW3
  pic.Write(1, 0x01);  // ICW4
  EXPECT_EQ(pic.VectorBase(), 0x50);
  EXPECT_EQ(pic.Read(1), 0x00);
  pic.Write(1, 0xFB);
  EXPECT_EQ(pic.Read(1), 0xFB) << "after initialisation the data port is the mask again";
}

TEST(Pic8259, UnexpectedInterruptIsEndedAndMasked) {
  Pic8259 pic(0x08, 0x00);
  pic.SetInput(6, true);
  pic.Acknowledge(6);
  pic.DismissUnexpected(6);
  EXPECT_EQ(pic.Isr(), 0x00);
  EXPECT_EQ(pic.Imr(), 0x40);
}

}  // namespace
