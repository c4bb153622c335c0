// The transfer driver in this process, on COM1 of the emulated PC over an
// in-process line: the rows' result lines for a mask without a match, the
// protocol numbers no engine bears, and where a receive puts its files.

#include "frontend/transfer_driver.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "frontend/activity_log.h"
#include "frontend/command_line.h"
#include "frontend/driver_rows.h"
#include "frontend/receive_target.h"
#include "frontend/status_window.h"
#include "kestrix_run.h"
#include "platform/lines/pair_line.h"
#include "platform/pc/machine.h"
#include "platform/screen/console.h"
#include "platform/screen/screen_display.h"
#include "port/device_layer.h"
#include "port/port_operations.h"
#include "port/uart_device.h"
#include "protocol/file_selection.h"
#include "support/status.h"
#include "xmodem/xmodem_record.h"
#include "zmodem/zmodem_record.h"

namespace {

class TransferDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(output_, O_CLOEXEC | O_NONBLOCK), 0);
    ScreenUsePlainOutput(output_[1]);
    PcResetMachine();
    auto [near, far] = MakeLinePair(false);
    PcSetComHostLine(0, std::move(near));
    far_ = std::move(far);
    InitDeviceLayer();
    InitUartLayer();
    InitProtocolCore();
    OpenPortKeepLine(port_, 0, PortBufferSize, PortBufferSize);
    ASSERT_EQ(LastStatus, StatusOk);
  }
  void TearDown() override {
    ClosePort(port_);
    PcResetMachine();
    ScreenUsePlainOutput(-1);
    close(output_[0]);
    close(output_[1]);
  }

  std::string Printed() {
    ConsoleFlush();
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(output_[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }

  PortRecord* port_ = nullptr;
  std::unique_ptr<HostLine> far_;
  int output_[2];
};

TEST_F(TransferDriverTest, AMaskWithoutAMatchFailsWithItsRowsText) {
  const struct {
    uint8_t Protocol;
    const char* Line;
  } rows[] = {
      {Xmodem, "\nTransfer failed 9906\n"},         {Xmodem1K, "\nTransfer failed 9906\n"},
      {Xmodem1KG, "\nTransfer failed 9906\n"},      {Ymodem, "\nYmodem transfer failed 9906\n"},
      {YmodemG, "\nYmodem transfer failed 9906\n"}, {Zmodem, "\nZmodem transfer failed 9906\n"},
  };
  for (const auto& row : rows) {
    TransferSettings settings;
    settings.Protocol = row.Protocol;
    settings.FileName = "NO-SUCH-FILE-ANYWHERE.*";
    RunTransfer(settings, port_);
    EXPECT_EQ(Printed(), row.Line) << "protocol " << int(row.Protocol);
    EXPECT_EQ(LastStatus, StatusNoMatchingFiles);
    EXPECT_FALSE(port_->ProtocolActive);
  }
}

TEST_F(TransferDriverTest, ProtocolsWithoutAnEngineDoNothing) {
  for (uint8_t protocol : {XmodemCRC, UserProt1, UserProt2, UserProt3}) {
    EXPECT_EQ(FindDriverRow(protocol), nullptr);
    TransferSettings settings;
    settings.Protocol = protocol;
    LastStatus = 1234;
    RunTransfer(settings, port_);
    EXPECT_EQ(Printed(), "");
    EXPECT_EQ(LastStatus, 1234);
  }
}

// What each row sets on its engine: the front end's hooks, the waits and
// the rule for existing files, and Zmodem's file management from AO, ON
// and RES.
TEST_F(TransferDriverTest, RowsConfigureTheirEngines) {
  const struct {
    uint8_t Protocol;
    uint8_t Type;    // the engine's protocol type
    uint16_t Block;  // its block length
    uint8_t ExistingFile;
    bool AlwaysOverwrite, OverwriteNewer;
    int Management;  // Zmodem's option, -1 for the others
  } rows[] = {
      {Xmodem, Xmodem, 128, RenameIncoming, false, false, -1},
      {Xmodem1K, Xmodem1K, 1024, RenameIncoming, false, false, -1},
      {Xmodem1KG, Xmodem1KG, 1024, RenameIncoming, false, false, -1},
      {Ymodem, Ymodem, 1024, RenameIncoming, false, false, -1},
      {YmodemG, YmodemG, 1024, RenameIncoming, false, false, -1},
      {Kermit, Kermit, 0, RenameIncoming, false, false, -1},
      {Ascii, Ascii, 0, RenameIncoming, false, false, -1},
      {Zmodem, Zmodem, 0, RefuseExisting, false, false, 0},
      {Zmodem, Zmodem, 0, RefuseExisting, true, false, ZMCLOB},
      {Zmodem, Zmodem, 0, RefuseExisting, false, true, ZMNEWL},
      {Zmodem, Zmodem, 0, RefuseExisting, true, true, ZMNEWL},  // ON wins
  };
  for (const auto& r : rows) {
    SCOPED_TRACE("protocol " + std::to_string(r.Protocol) + (r.AlwaysOverwrite ? " AO" : "") +
                 (r.OverwriteNewer ? " ON" : ""));
    TransferSettings settings;
    settings.Protocol = r.Protocol;
    settings.AlwaysOverwrite = r.AlwaysOverwrite;
    settings.OverwriteNewer = r.OverwriteNewer;
    const DriverRow* row = FindDriverRow(r.Protocol);
    ASSERT_NE(row, nullptr);
    EngineRecord* engine = nullptr;
    row->Create(engine, port_, settings);
    ASSERT_EQ(LastStatus, StatusOk);
    row->ApplySettings(engine, settings);
    const ProtocolRecord& p = *engine->Common;
    EXPECT_EQ(p.ProtocolType, r.Type);
    if (r.Block != 0) {
      EXPECT_EQ(p.BlockLength, r.Block);
    }
    EXPECT_EQ(p.StatusHook, ShowStatusWindow);
    EXPECT_EQ(p.LogHook, LogEvent);
    EXPECT_EQ(p.ExistingFileAction, r.ExistingFile);
    if (r.Protocol <= YmodemG) {
      EXPECT_EQ(static_cast<XmodemRecord*>(engine)->ReplyWait, 182);
      EXPECT_EQ(p.HandshakeTicks, 182);
      EXPECT_EQ(p.HandshakeTries, 5);
    }
    if (r.Management >= 0) {
      const auto* z = static_cast<ZmodemRecord*>(engine);
      EXPECT_EQ(p.HandshakeTicks, 182);
      EXPECT_EQ(p.HandshakeTries, 5);
      EXPECT_EQ(z->MgmtOverride, r.Management != 0);
      if (r.Management != 0) {
        EXPECT_EQ(z->MgmtOption, r.Management);  // skip-if-absent off
      }
      EXPECT_TRUE(z->ResumeWanted);  // RES is on in every run
    }
    row->Destroy(engine);
    EXPECT_EQ(engine, nullptr);
  }
}

TEST_F(TransferDriverTest, TheOpenPortKeepsItsLineRaisesDtrAndRtsAndIsClosedByAFatalStop) {
  ClosePort(port_);
  TransferSettings settings;
  settings.ComIndex = 0;
  OpenTransferPort(settings);
  ASSERT_NE(RunPort, nullptr);
  EXPECT_EQ(RunPort->ModemControl & 0x03, 0x03);
  // Closing gives the UART its settings and lines back as they are now.
  EXPECT_EQ(RunPort->Options & (OptRestoreOnClose | OptDropOnClose), 0);
  ASSERT_NE(CloseRunPortHook, nullptr);
  CloseRunPortHook();
  EXPECT_EQ(RunPort, nullptr);
  EXPECT_EQ(CloseRunPortHook, nullptr);
  OpenPortKeepLine(port_, 0, PortBufferSize, PortBufferSize);  // for TearDown
}

TEST(TransferDriverRun, ALineThatCannotBeOpenedStopsTheProgram) {
  // No such device, a line address that means nothing, a speed out of reach:
  // never a device the user did not name.
  for (const char* line : {"-D/nonexistent/tty", "-Dtcp:nohost", "-D@max", "-D/dev/ttyS0@9999999"}) {
    const KestrixRun run = RunKestrix({"-P1", "-X", "-T", "-FX.TXT", line});
    EXPECT_EQ(run.Output, "Failed to open port: 202\n") << line;
    EXPECT_EQ(run.ExitCode, 202) << line;
  }
}

TEST(ReceiveTarget, DirectoryAndNameParts) {
  const struct {
    const char* FileName;
    const char* Directory;
    const char* Name;
  } cases[] = {
      {"C:\\IN\\TEST.TXT", "C:\\IN\\", "TEST.TXT"},
      {"C:\\IN\\", "C:\\IN\\", ""},  // a batch receive into C:\IN
      {"C:\\IN", "C:\\", "IN"},
      {"\\REPORT.TXT", "\\", "REPORT.TXT"},
      // A bare name, with or without a drive, is received where the user is.
      {"REPORT.TXT", "", "REPORT.TXT"},
      {"C:REPORT.TXT", "C:", "REPORT.TXT"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    const ReceiveTarget target = SplitReceiveTarget(c.FileName);
    EXPECT_EQ(target.Directory.view(), c.Directory) << c.FileName;
    EXPECT_EQ(target.Name.view(), c.Name) << c.FileName;
  }
}

}  // namespace
