/*
 * Checks the text given for status codes, both plain and raised by the non-fatal offset. Chosen
 * codes are compared with exact texts, then a sweep over the whole base range counts how many have
 * a text of their own. Spelling and spacing are part of the comparison.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/status.h"

namespace {

struct MessageCase {
  uint16_t Code;
  const char* Message;
};

// Ends of every range, the texts with their own spelling, and codes raised
// with the non-fatal offset, which name their base code's condition.
const MessageCase MessageCases[] = {
    {0, "Ok"},
    {10000, "Ok"},
    {2, "File not found"},
    {18, "No more files"},
    {100, "Attempt to read beyond end of file"},
    {102, "File not Assigned"},
    {106, "Invalid format for packed window"},
    {107, "File too large (2 GiB or more)"},
    {150, "Disk is write-protected"},
    {162, "General failure"},
    {2900, "Cannot open port, no slots available"},
    {2941, "Failed to open or write to the trace file"},
    {8900, "Out-of-range port number"},
    {8911, "Function not supported by device-layer"},
    {9900, "Xmodem init failed"},
    {9901, "Xmodem init was canceled on request"},
    {9911, "Incomming file already exists"},
    {9918, "ASCII receive - Press <ESC> to end"},
    {9950, "Modem returned error (or other misc errors)"},
    {9966, "Not a ZIP file"},
    {12923, "Timed out waiting for data"},
    {19915, "Incorrect CRC or checksum received"},
    {10008, "Insufficient memory"},
    {18904, "General programming error"},
};

TEST(StatusMessage, KnownCodesGiveTheirBaseCodesText) {
  // A raised code gets its base code's text: 12923 stands for 2923 and 10000 for 0, which is "Ok".
  for (const MessageCase& c : MessageCases) EXPECT_EQ(StatusMessage(c.Code).view(), c.Message) << "code " << c.Code;
}

TEST(StatusMessage, UnknownCodesNameTheFullCode) {
  const MessageCase cases[] = {
      {1, "Unknown error code 1"},         {7, "Unknown error code 7"},         {2904, "Unknown error code 2904"},
      {8908, "Unknown error code 8908"},   {9946, "Unknown error code 9946"},   {9999, "Unknown error code 9999"},
      {12155, "Unknown error code 12155"}, {65535, "Unknown error code 65535"},
  };
  // The number shown is the code as passed in, offset included: 12155 is not shortened to 2155.
  for (const MessageCase& c : cases) EXPECT_EQ(StatusMessage(c.Code).view(), c.Message) << "code " << c.Code;
}

TEST(StatusMessage, ExactlyTheTableHasMessagesOfItsOwn) {
  int known = 0;
  for (uint32_t code = 0; code < NonFatalOffset; ++code) {
    const std::string text(StatusMessage(static_cast<uint16_t>(code)).view());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (text.rfind("Unknown error code ", 0) != 0) {
      ++known;
      EXPECT_EQ(StatusMessage(static_cast<uint16_t>(code + NonFatalOffset)).view(), text);
    } else {
      EXPECT_EQ(text, "Unknown error code " + std::to_string(code));
    }
  }
  // Adding or removing a message changes this total, so the number must be updated along with the
  // table.
  EXPECT_EQ(known, 106);
}

}  // namespace
