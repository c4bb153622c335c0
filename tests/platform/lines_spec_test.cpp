// The text that names a host line.

#include <gtest/gtest.h>

#include "platform/lines/line_spec.h"

namespace {

// A text and the LineSpec expected from it, fed row by row through ParseLineSpec by the test
// below. For a refused text only the verdict is checked, so the kind and the empty strings in such
// rows assert nothing.
struct SpecCase {
  const char* text;
  bool valid;
  enum LineSpec::Kind kind;
  const char* path;
  const char* port;
  uint32_t bps;
  bool unpaced;
};

class LineSpecs : public ::testing::TestWithParam<SpecCase> {};

TEST_P(LineSpecs, ParseAsWritten) {
  const SpecCase& c = GetParam();
  // Made anew for each row, so no rate or flag carries over from another text.
  LineSpec spec;
  ASSERT_EQ(ParseLineSpec(c.text, spec), c.valid) << c.text;
  if (!c.valid) return;
  EXPECT_EQ(spec.Kind, c.kind);
  EXPECT_EQ(spec.Path, c.path);
  // The port is compared as text; it is empty for devices and standard input and output.
  EXPECT_EQ(spec.Port, c.port);
  EXPECT_EQ(spec.StartBps, c.bps);
  EXPECT_EQ(spec.Unpaced, c.unpaced);
}

// A numeric rate out of range refuses the whole text, as with @0 and @99999999, rather than
// becoming part of the path. TCP needs both host and port, and "tcp:[::1]:2323@max" loses its
// brackets to give "::1" and "2323".
INSTANTIATE_TEST_SUITE_P(
    Forms, LineSpecs,
    ::testing::Values(SpecCase{"/dev/ttyUSB0", true, LineSpec::Device, "/dev/ttyUSB0", "", 0, false},
                      SpecCase{"/dev/ttyUSB0@921600", true, LineSpec::Device, "/dev/ttyUSB0", "", 921600, false},
                      SpecCase{"/tmp/Link@A", true, LineSpec::Device, "/tmp/Link@A", "", 0, false},
                      SpecCase{"/tmp/cable.a@max", true, LineSpec::Device, "/tmp/cable.a", "", 0, true},
                      SpecCase{"-", true, LineSpec::Stdio, "", "", 0, false},
                      SpecCase{"-@9600", true, LineSpec::Stdio, "", "", 9600, false},
                      SpecCase{"tcp:bbs.example:23", true, LineSpec::Tcp, "bbs.example", "23", 0, false},
                      SpecCase{"tcp:[::1]:2323@max", true, LineSpec::Tcp, "::1", "2323", 0, true},
                      SpecCase{"tcp:host", false, LineSpec::Tcp, "", "", 0, false},
                      SpecCase{"tcp::23", false, LineSpec::Tcp, "", "", 0, false},
                      SpecCase{"", false, LineSpec::Device, "", "", 0, false},
                      SpecCase{"@9600", false, LineSpec::Device, "", "", 0, false},
                      SpecCase{"/dev/ttyS0@0", false, LineSpec::Device, "", "", 0, false},
                      SpecCase{"/dev/ttyS0@99999999", false, LineSpec::Device, "", "", 0, false}));

}  // namespace
