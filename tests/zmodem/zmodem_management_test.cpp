// The receiving side's decision for an offered file, and the closing of a
// received one.

#include <gtest/gtest.h>

#include <string>

#include "engine_process.h"
#include "memory_line.h"
#include "platform/dos/dos_files.h"
#include "protocol/file_selection.h"
#include "support/status.h"
#include "zmodem/zmodem_management.h"

namespace {

// The date of a file as the engine sees it: its DOS date in seconds.
int32_t LocalDate(const std::string& dosPath) {
  DosFile f;
  uint32_t packed = 0;
  DosOpen(dosPath, DosReadOnly, f);
  DosGetFileTime(f, packed);
  return DosTimeToUnix(packed);
}

struct Offered {
  ScratchDir dir;
  MemoryLine line;
  std::string host, dos;
  int32_t localDate = 0;
  Offered(bool exists, std::size_t localSize = 1000) {
    host = dir / "FILE.BIN";
    dos = DosPathOf(host);
    if (exists) {
      WriteFile(host, std::string(localSize, 'L'));
      SetFileTime(host, 1600000000);
      localDate = LocalDate(dos);
    }
    line.Engine()->Common->FilePath = dos;
  }
  uint16_t Open(uint8_t mgmt, int32_t size, int32_t date, uint8_t conv = 0) {
    ZmodemRecord* z = line.Engine();
    z->MgmtOption = mgmt;
    z->ConvOption = conv;
    z->Common->FileSize = size;
    z->Common->FileDate = static_cast<uint32_t>(date);
    ZmodemOpenForWriting(z);
    return LastStatus;
  }
};

TEST(ZmodemManagement, ExistingFileRules) {
  struct Case {
    uint8_t option;
    int32_t dateShift;  // incoming date minus the local one
    int32_t size;       // incoming length (the local file has 1000)
    uint16_t status;
  } cases[] = {
      {0, -100, 10, StatusOk},
      {ZMNEWL, 100, 10, StatusOk},
      {ZMNEWL, 0, 2000, StatusOk},
      {ZMNEWL, 0, 1000, StatusCantOverwrite},
      {ZMCRC, 100, 10, StatusOk},
      {ZMCRC, 0, 10, StatusCantOverwrite},
      {ZMCLOB, -100, 10, StatusOk},
      // clang-format off
      {ZMNEW, 100, 10, StatusOk},    {ZMNEW, -100, 5000, StatusCantOverwrite},
      {ZMDIFF, 0, 1000, StatusCantOverwrite}, {ZMDIFF, 0, 999, StatusOk},
      // clang-format on
      {ZMDIFF, 2, 1000, StatusOk},
      {ZMPROT, 100, 5000, StatusCantOverwrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "option " << int(c.option) << " date " << c.dateShift << " size " << c.size);
    Offered o(true);
    EXPECT_EQ(o.Open(c.option, c.size, o.localDate + c.dateShift), c.status);
    ProtocolRecord& p = *o.line.Engine()->Common;
    EXPECT_EQ(p.FileIsOpen, c.status == StatusOk);
    if (c.status == StatusOk) {
      EXPECT_EQ(p.FilePosition, 0);
      ZmodemCloseAfterWriting(o.line.Engine());
      EXPECT_EQ(ReadFile(o.host), "");  // written from its start: truncated
    } else {
      EXPECT_EQ(ReadFile(o.host), std::string(1000, 'L'));
    }
  }
}

TEST(ZmodemManagement, NewFilesAndSkipIfAbsent) {
  for (uint8_t option = 0; option <= 7; ++option) {
    Offered o(false);
    EXPECT_EQ(o.Open(option, 10, 1600000000), StatusOk) << int(option);
    ZmodemCloseAfterWriting(o.line.Engine());
    Offered skip(false);
    EXPECT_EQ(skip.Open(ZMSKNOLOC | option, 10, 1600000000), StatusFileDoesNotExist);
    EXPECT_FALSE(FileExists(skip.host));
    // An existing file is not refused for being there.
    Offered there(true);
    EXPECT_EQ(there.Open(ZMSKNOLOC | ZMCLOB, 10, 1600000000), StatusOk);
    ZmodemCloseAfterWriting(there.line.Engine());
  }
}

// A shorter local file and ZCRESUM (from the sender or from here): the
// receiver asks for the CRC of the sender's first 1000 bytes and carries
// on at the end of its copy only when the two agree, whichever form of the
// CRC the sender gives.  Otherwise the management option decides as if no
// resume were asked for.
TEST(ZmodemManagement, CrashRecoveryOnlyOntoTheSameStart) {
  const std::string local(1000, 'L');
  enum Answer { Register, Published, Different, Silent };
  struct Case {
    Answer answer;
    bool localResume;
    uint8_t option;
    uint16_t status;
    int32_t position;  // where the file is written from
  } cases[] = {
      {Register, false, ZMPROT, StatusOk, 1000},
      {Published, true, ZMPROT, StatusOk, 1000},
      {Different, false, ZMPROT, StatusCantOverwrite, -1},
      {Silent, false, ZMPROT, StatusCantOverwrite, -1},
      {Different, true, ZMCLOB, StatusOk, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "answer " << c.answer << " option " << int(c.option));
    Offered o(true, local.size());
    o.line.Engine()->ResumeWanted = c.localResume;
    HeaderPeer tx(o.line, [&](const Wire::Header& h, HeaderPeer&) -> std::string {
      if (h.Type != ZCRC) return "";
      uint32_t published = Wire::Crc32Of(c.answer == Different ? std::string(1000, 'X') : local);
      switch (c.answer) {
        // clang-format off
        case Register: return Wire::HexHeader(ZCRC, ~published);
        case Silent: return "";
        default: return Wire::HexHeader(ZCRC, published);
          // clang-format on
      }
    });
    EXPECT_EQ(o.Open(c.option, 5000, o.localDate + 100, c.localResume ? 0 : ZCRESUM), c.status);
    ASSERT_GE(tx.Count(ZCRC), 1);
    EXPECT_EQ(tx.Seen()[0].Type, ZCRC);
    EXPECT_EQ(tx.Seen()[0].Position(), 1000u);
    ProtocolRecord& p = *o.line.Engine()->Common;
    if (c.position < 0) {
      EXPECT_FALSE(p.FileIsOpen);
      EXPECT_EQ(ReadFile(o.host), local);
      continue;
    }
    EXPECT_EQ(p.FilePosition, c.position);
    EXPECT_EQ(p.InitialOffset, c.position);
    uint8_t more[24] = {};
    p.WriteBlockProc(o.line.Engine(), more, sizeof more);
    p.FilePosition += sizeof more;
    ZmodemCloseAfterWriting(o.line.Engine());
    EXPECT_EQ(ReadFile(o.host), (c.position ? local : "") + std::string(24, '\0'));
  }
}

TEST(ZmodemManagement, AppendAndNoResumeOfALongerFile) {
  // Not shorter: the management option decides.
  Offered full(true, 5000);
  EXPECT_EQ(full.Open(ZMNEW, 5000, full.localDate, ZCRESUM), StatusCantOverwrite);
  // Append: positions count from the start of the incoming file.
  Offered app(true, 300);
  EXPECT_EQ(app.Open(ZMAPND, 100, app.localDate), StatusOk);
  ProtocolRecord& p = *app.line.Engine()->Common;
  EXPECT_EQ(p.FilePosition, 0);
  uint8_t incoming[100];
  for (uint8_t& b : incoming) b = 'N';
  p.WriteBlockProc(app.line.Engine(), incoming, sizeof incoming);
  p.FilePosition += sizeof incoming;
  ZmodemCloseAfterWriting(app.line.Engine());
  EXPECT_EQ(ReadFile(app.host), std::string(300, 'L') + std::string(100, 'N'));
}

TEST(ZmodemManagement, ClosingDatesTheFile) {
  Offered o(false);
  ASSERT_EQ(o.Open(ZMCLOB, 3, 1500000000), StatusOk);
  ProtocolRecord& p = *o.line.Engine()->Common;
  const uint8_t bytes[3] = {'a', 'b', 'c'};
  p.WriteBlockProc(o.line.Engine(), bytes, 3);
  p.FilePosition += 3;
  ZmodemCloseAfterWriting(o.line.Engine());
  EXPECT_FALSE(p.FileIsOpen);
  EXPECT_EQ(ReadFile(o.host), "abc");
  EXPECT_EQ(LocalDate(o.dos), 1500000000);
  ZmodemCloseAfterWriting(o.line.Engine());  // a second close does nothing
  // Without a date the file keeps the one it got.
  Offered undated(false);
  ASSERT_EQ(undated.Open(ZMCLOB, 0, 0), StatusOk);
  ZmodemCloseAfterWriting(undated.line.Engine());
  EXPECT_GT(FileTime(undated.host), 1700000000);
}

TEST(ZmodemManagement, FileErrorsAreReported) {
  Offered o(false);
  o.line.Engine()->Common->FilePath = DosPathOf(o.dir / "missing") + "\\FILE.BIN";
  uint16_t status = o.Open(ZMCLOB, 10, 0);
  EXPECT_TRUE(status == StatusPathNotFound || status == StatusFileNotFound) << status;
  EXPECT_FALSE(o.line.Engine()->Common->FileIsOpen);
}

}  // namespace
