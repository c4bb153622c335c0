// The text that names a host line.

#include <gtest/gtest.h>

#include "platform/lines/line_address.h"

namespace {

// Each row pairs a text with what ParseLineAddress should make of it, and the one test body below
// runs once per row. Where valid is false the remaining fields are only filler, since the body
// returns before comparing them.
struct SpecCase {
  const char* text;
  bool valid;
  // The enum keyword is needed because LineAddress also has a data member called Kind, which hides
  // the type's name.
  enum LineAddress::Kind kind;
  const char* path;
  const char* port;
  uint32_t bps;
  bool unpaced;
};

class LineSpecs : public ::testing::TestWithParam<SpecCase> {};

TEST_P(LineSpecs, ParseAsWritten) {
  const SpecCase& c = GetParam();
  LineAddress address;
  // A wrong verdict ends the case here, before any field is compared; the text is printed to
  // identify the row.
  ASSERT_EQ(ParseLineAddress(c.text, address), c.valid) << c.text;
  if (!c.valid) return;
  EXPECT_EQ(address.Kind, c.kind);
  EXPECT_EQ(address.Path, c.path);
  EXPECT_EQ(address.Port, c.port);
  EXPECT_EQ(address.StartBps, c.bps);
  EXPECT_EQ(address.Unpaced, c.unpaced);
}

// An @ ending is split off only as a rate or max: "/dev/ttyUSB0@921600" gives 921600, while
// "/tmp/Link@A" stays whole with bps 0.
INSTANTIATE_TEST_SUITE_P(
    Forms, LineSpecs,
    ::testing::Values(SpecCase{"/dev/ttyUSB0", true, LineAddress::Device, "/dev/ttyUSB0", "", 0, false},
                      SpecCase{"/dev/ttyUSB0@921600", true, LineAddress::Device, "/dev/ttyUSB0", "", 921600, false},
                      SpecCase{"/tmp/Link@A", true, LineAddress::Device, "/tmp/Link@A", "", 0, false},
                      SpecCase{"/tmp/cable.a@max", true, LineAddress::Device, "/tmp/cable.a", "", 0, true},
                      SpecCase{"-", true, LineAddress::Stdio, "", "", 0, false},
                      SpecCase{"-@9600", true, LineAddress::Stdio, "", "", 9600, false},
                      SpecCase{"tcp:bbs.example:23", true, LineAddress::Tcp, "bbs.example", "23", 0, false},
                      SpecCase{"tcp:[::1]:2323@max", true, LineAddress::Tcp, "::1", "2323", 0, true},
                      SpecCase{"tcp:host", false, LineAddress::Tcp, "", "", 0, false},
                      SpecCase{"tcp::23", false, LineAddress::Tcp, "", "", 0, false},
                      SpecCase{"", false, LineAddress::Device, "", "", 0, false},
                      SpecCase{"@9600", false, LineAddress::Device, "", "", 0, false},
                      SpecCase{"/dev/ttyS0@0", false, LineAddress::Device, "", "", 0, false},
                      SpecCase{"/dev/ttyS0@99999999", false, LineAddress::Device, "", "", 0, false}));

}  // namespace
