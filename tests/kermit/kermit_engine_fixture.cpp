/*
 * Runs a Kermit engine over an in-memory line, with the far end played by callbacks that answer
 * its packets. SetUp creates the engine and hooks it to plain functions that reach the test
 * through a static pointer, so only one fixture can be live at a time. A scripted peer is
 * constructed before Receive or Transmit is called. The test owns the underlying ScriptPeer and
 * the scripted object keeps a bare pointer to it, so constructing another peer on the same test
 * ends the use of the earlier one.
 */
#include "kermit_engine_fixture.h"

#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"

using namespace KermitWire;

KermitEngineTest* KermitEngineTest::Current = nullptr;

namespace {

void RecordEvent(EngineRecord*, uint8_t event) { KermitEngineTest::Current->Events.push_back(event); }

// The flags add as 0 or 1, so an update that neither starts nor ends leaves both counts alone.
void RecordStatus(EngineRecord*, bool starting, bool ending) {
  KermitEngineTest::Current->Starts += starting;
  KermitEngineTest::Current->Ends += ending;
}

}  // namespace

void KermitEngineTest::SetUp() {
  Current = this;
  CreateKermit(Engine, Line.Port());
  ASSERT_NE(Engine, nullptr);
  SetLogHook(Engine, RecordEvent);
  SetStatusHook(Engine, RecordStatus);
}

// The engine goes first, so that a hook called while it is destroyed would still find the test.
void KermitEngineTest::TearDown() {
  DestroyKermit(Engine);
  Current = nullptr;
}

// Without the leading :: the call would find this member again and recurse.
void KermitEngineTest::WriteFile(const std::string& name, const std::string& bytes) const {
  ::WriteFile(HostPath(name), bytes);
}

// clang-format off
std::string KermitEngineTest::ReadFile(const std::string& name) const { return ::ReadFile(HostPath(name), MissingFile); }
// clang-format on

void KermitEngineTest::QuietLine() {
  // No UART stands behind the memory port: what the engine's last drain
  // read from the line status register of an empty address must not
  // count as line errors in the next run.
  Line.Port()->LineStatus = 0x60;
}

uint16_t KermitEngineTest::Receive() {
  QuietLine();
  SetReceiveDirectory(Engine, DosDir());
  KermitReceive(Engine);
  return LastStatus;
}

// DosDir ends in a backslash, so the mask is appended as it is.
uint16_t KermitEngineTest::Transmit(const std::string& mask) {
  QuietLine();
  SetSearchMask(Engine, DosDir() + mask);
  KermitTransmit(Engine);
  return LastStatus;
}

ScriptedSender::ScriptedSender(KermitEngineTest& test, char check, std::vector<std::string> script,
                               std::string opening) {
  if (opening.empty()) opening = Packet(0, 'S', InitFields(check));
  // The callback outlives this constructor, so the position and the script live on the heap,
  // shared by all copies of it.
  auto next = std::make_shared<std::size_t>(0);
  auto lines = std::make_shared<std::vector<std::string>>(std::move(script));
  test.Peer =
      std::make_unique<ScriptPeer>(test.Line, check, opening, [next, lines](const WirePacket&, int) -> std::string {
        if (*next >= lines->size()) return {};
        return (*lines)[(*next)++];
      });
  peer_ = test.Peer.get();
}

ScriptedReceiver::ScriptedReceiver(KermitEngineTest& test, char check, Twist twist, char qbin)
    : check_(check), twist_(std::move(twist)), qbin_(qbin) {
  // The callback holds this object's address, so the receiver must be neither moved nor destroyed
  // while the engine runs.
  test.Peer = std::make_unique<ScriptPeer>(
      test.Line, check, "", [this](const WirePacket& packet, int index) { return Answer(packet, index); });
  peer_ = test.Peer.get();
}

std::string ScriptedReceiver::Answer(const WirePacket& packet, int index) {
  const char prefix = qbin_ == 'Y' || qbin_ == 'N' ? 0 : qbin_;
  if (packet.Type == 'F') Files.push_back({Decode(packet.Data, true, prefix), ""});
  // Only a repeat of the latest number is dropped, because Kermit numbers wrap at 64 and come
  // round again in a long file.
  if (packet.Type == 'D' && packet.Seq != lastData_ && !Files.empty()) {
    Files.back().Data += Decode(packet.Data, true, prefix);
    lastData_ = packet.Seq;
  }
  std::string reply;
  // The data is already stored here, so a twist can withhold the answer and the repeated packet is
  // not added twice.
  if (twist_ && twist_(packet, index, reply)) return reply;
  switch (packet.Type) {
    case 'S':
      // The agreed check type applies only after this exchange, so this answer carries type 1.
      return Packet(packet.Seq, 'Y', InitFields(check_, '~', qbin_), '1');
    case 'F':
    case 'D':
    case 'Z':
    case 'B':
      return Packet(packet.Seq, 'Y', "", check_);
    default:
      return {};
  }
}
