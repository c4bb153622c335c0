// The receiving side against a scripted sender on the memory line.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine_process.h"
#include "memory_line.h"
#include "platform/dos/dos_files.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"
#include "zmodem/zmodem_wire.h"

namespace {

std::vector<std::string> Events;
void RecordEvent(EngineRecord* Engine, uint8_t Event) {
  Events.push_back(std::to_string(Event) + " " + std::string(GetFileName(Engine).view()));
}

// A file the scripted sender offers, and how it sends the data.
struct Offer {
  std::string name = "data.bin";
  std::string data;
  long mtime = 1600000000;
  uint8_t zf0 = 0, zf1 = 0;
};

// The ZFILE header and its information subpacket.
std::string FileOffer(const Offer& o, uint8_t frameEnd = ZCRCW) {
  uint8_t flags[4] = {0, 0, o.zf1, o.zf0};
  // clang-format off
  std::string h = "*\x18" "C";
  // clang-format on
  // A binary header built from the flags (byte 3 is ZF0).
  uint32_t asPosition =
      static_cast<uint32_t>(flags[0]) | flags[1] << 8 | flags[2] << 16 | static_cast<uint32_t>(flags[3]) << 24;
  return Wire::BinaryHeader(ZFILE, asPosition) +
         Wire::Subpacket(Wire::FileInfo(o.name, static_cast<long>(o.data.size()), o.mtime), frameEnd);
}

// One frame: ZDATA at From, subpackets of up to 1024 bytes ending with the
// given frame ends (the last one for the last subpacket).
std::string Frame(const std::string& data, std::size_t from, std::size_t to, uint8_t end, uint8_t last) {
  std::string s = Wire::BinaryHeader(ZDATA, static_cast<uint32_t>(from));
  for (std::size_t at = from; at < to || (at == to && from == to); at += 1024) {
    std::size_t n = std::min<std::size_t>(1024, to - at);
    s += Wire::Subpacket(data.substr(at, n), at + n >= to ? last : end);
    if (from == to) break;
  }
  return s;
}

struct ReceiveRun {
  ReceiveRun() {
    Events.clear();
    SetReceiveDirectory(line.Engine(), DosPathOf(dir.Path()) + "\\");
    SetLogHook(line.Engine(), RecordEvent);
  }
  std::string Path(const std::string& name) { return dir / name; }
  ScratchDir dir;
  MemoryLine line;
};

// The usual sender of one file: it streams the whole file in one frame of
// ZCRCG subpackets ended by ZCRCE, from wherever it is asked.
std::string UsualSender(const Wire::Header& h, HeaderPeer& peer, const Offer& o) {
  switch (h.Type) {
    case ZRINIT:
      return peer.Count(ZRINIT) == 1 ? FileOffer(o) : Wire::HexHeader(ZFIN, 0u);
    case ZRPOS:
      return Frame(o.data, h.Position(), o.data.size(), ZCRCG, ZCRCE) +
             Wire::BinaryHeader(ZEOF, static_cast<uint32_t>(o.data.size()));
    case ZFIN:
      return "OO";
    case ZCRC:
      // The check of the first N bytes, as the published CRC-32.
      return Wire::HexHeader(ZCRC, Wire::Crc32Of(std::string_view(o.data).substr(0, h.Position())));
    default:
      return "";
  }
}

std::vector<uint32_t> Positions(const HeaderPeer& peer, uint8_t type) {
  std::vector<uint32_t> v;
  for (const Wire::Header& h : peer.Seen())
    if (h.Type == type) v.push_back(h.Position());
  return v;
}

TEST(ZmodemReceive, FileInFramesWithEveryFrameEnd) {
  ReceiveRun run;
  Offer o;
  o.data = XorshiftBytes(3572, 1);
  HeaderPeer peer(run.line, [&](const Wire::Header& h, HeaderPeer& p) -> std::string {
    if (h.Type == ZRPOS)  // G, Q and W: only Q and W are acknowledged
      return Wire::BinaryHeader(ZDATA, 0) + Wire::Subpacket(o.data.substr(0, 1024), ZCRCG) +
             Wire::Subpacket(o.data.substr(1024, 1024), ZCRCQ) + Wire::Subpacket(o.data.substr(2048, 1024), ZCRCW);
    if (h.Type == ZACK && h.Position() == 3072)
      return Frame(o.data, 3072, o.data.size(), ZCRCG, ZCRCE) + Wire::BinaryHeader(ZEOF, 3572);
    return UsualSender(h, p, o);
  });
  ZmodemReceive(run.line.Engine());
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_TRUE(SameData(ReadFile(run.Path("DATA.BIN")), o.data));
  EXPECT_EQ(FileTime(run.Path("DATA.BIN")), o.mtime);
  ASSERT_FALSE(peer.Seen().empty());
  EXPECT_EQ(peer.Seen()[0].Type, ZRINIT);
  EXPECT_EQ(peer.Seen()[0].Data[ZF0], 0x27);
  EXPECT_EQ(Positions(peer, ZRPOS), std::vector<uint32_t>{0});
  EXPECT_EQ(Positions(peer, ZACK), (std::vector<uint32_t>{2048, 3072}));
  EXPECT_EQ(Positions(peer, ZFIN), std::vector<uint32_t>{3572});
  EXPECT_EQ(Events, (std::vector<std::string>{"0 DATA.BIN", "1 DATA.BIN"}));
}

// One damaged or out-of-place item in the sender's stream; the receiver
// asks again from where it is and the file arrives whole.
TEST(ZmodemReceive, RecoversFromFaults) {
  const std::string data = XorshiftBytes(4000, 2);
  struct Case {
    const char* name;
    // The first frame the sender sends, from position 0.
    std::function<std::string()> first;
    std::vector<uint32_t> positions;  // the position requests expected
  } cases[] = {
      {"bad subpacket",
       [&] {
         std::string s = Frame(data, 0, 2048, ZCRCG, ZCRCG);
         s[s.size() - 3] ^= 0x01;  // a check byte
         return s;
       },
       {0, 1024}},
      {"data at another position", [&] { return Frame(data, 1024, 4000, ZCRCG, ZCRCE); }, {0, 0}},
      {"end of file at another position",
       [&] { return Frame(data, 0, 2048, ZCRCG, ZCRCE) + Wire::BinaryHeader(ZEOF, 4000); },
       {0, 2048}},
      {"damaged header that reads as an end of file",
       [&] {
         // A ZDATA header at 2048 with one bit of its type flipped: it reads
         // as ZEOF at the position reached, but its check fails.
         std::string h = Wire::BinaryHeader(ZDATA, 2048);
         h[3] = ZEOF;
         return Frame(data, 0, 2048, ZCRCG, ZCRCE) + h;
       },
       {0, 2048}},
      {"frame ended by ZCRCE before the end", [&] { return Frame(data, 0, 2048, ZCRCG, ZCRCE); }, {0, 2048}},
      // The sender offers the file again: it did not hear the request.
      {"repeated offer",
       [&] {
         Offer o;
         o.data = data;
         return FileOffer(o);
       },
       {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReceiveRun run;
    Offer o;
    o.data = data;
    HeaderPeer peer(run.line, [&](const Wire::Header& h, HeaderPeer& p) -> std::string {
      if (h.Type == ZRPOS && p.Count(ZRPOS) == 1) return c.first();
      return UsualSender(h, p, o);
    });
    ZmodemReceive(run.line.Engine());
    EXPECT_EQ(LastStatus, StatusOk);
    EXPECT_TRUE(SameData(ReadFile(run.Path("DATA.BIN")), data));
    EXPECT_EQ(Positions(peer, ZRPOS), c.positions);
  }
}

// The sender's ZSINIT is acknowledged and its offer awaited: a fresh
// ZRINIT there would bring the ZSINIT and the offer a second time, and two
// position requests for one file.  A repeated ZSINIT is acknowledged alone.
TEST(ZmodemReceive, ZsinitIsAnsweredOnce) {
  ReceiveRun run;
  Offer o;
  o.data = XorshiftBytes(2000, 4);
  const std::string zsinit = Wire::BinaryHeader(ZSINIT, 0) + Wire::Subpacket(std::string("\0", 1), ZCRCW);
  HeaderPeer peer(run.line, [&](const Wire::Header& h, HeaderPeer& p) -> std::string {
    if (h.Type == ZRINIT && p.Count(ZRINIT) == 1) return zsinit;
    if (h.Type == ZACK && p.Count(ZACK) == 1) return zsinit;
    if (h.Type == ZACK && p.Count(ZACK) == 2) return FileOffer(o);
    return UsualSender(h, p, o);
  });
  ZmodemReceive(run.line.Engine());
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_TRUE(SameData(ReadFile(run.Path("DATA.BIN")), o.data));
  std::string order;
  for (const Wire::Header& h : peer.Seen()) order += std::to_string(h.Type) + " ";
  // ZRINIT, two ZACKs, one ZRPOS; the ZRINIT after the file; ZFIN.
  EXPECT_EQ(order, "1 3 3 9 1 8 ");
}

// What the sender still had on its way when it heard our position request
// is passed over to the next header, however long: one request suffices.
TEST(ZmodemReceive, DataInFlightAfterARequestIsNoGarbage) {
  ReceiveRun run;
  Offer o;
  o.data = XorshiftBytes(4000, 5);
  HeaderPeer peer(run.line, [&](const Wire::Header& h, HeaderPeer& p) -> std::string {
    if (h.Type == ZRPOS && p.Count(ZRPOS) == 1)
      return Frame(o.data, 0, 1024, ZCRCG, ZCRCG) + Wire::BinaryHeader(ZDATA, 3000) +
             Wire::Subpacket(o.data.substr(3000, 1024), ZCRCG);
    if (h.Type == ZRPOS && p.Count(ZRPOS) == 2) {
      std::string stale;
      // Past the limit of one pad search (and within the port's buffer).
      for (int i = 0; i < 2; ++i) stale += Wire::Escape(o.data.substr(1024 * i, 1024));
      std::string noPads;
      for (char c : stale)
        if (c != '*') noPads += c;
      EXPECT_GT(noPads.size(), 1400u);
      return noPads + Frame(o.data, 1024, o.data.size(), ZCRCG, ZCRCE) +
             Wire::BinaryHeader(ZEOF, static_cast<uint32_t>(o.data.size()));
    }
    return UsualSender(h, p, o);
  });
  ZmodemReceive(run.line.Engine());
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_TRUE(SameData(ReadFile(run.Path("DATA.BIN")), o.data));
  // The first request, and the one after the misplaced frame at 3000.
  EXPECT_EQ(Positions(peer, ZRPOS), (std::vector<uint32_t>{0, 1024}));
}

// After a complete file the handshake reads past what a noisy line leaves
// on its way: the rest of the file's data, damaged headers, and the end of
// the file again and again from a sender that went back for requests of
// ours already met.  None of it uses up the tries; the ZFIN ends the run.
TEST(ZmodemReceive, AfterAFileTheHandshakeOutlastsItsDebris) {
  ReceiveRun run;
  Offer o;
  o.data = XorshiftBytes(2000, 6);
  const std::string eof = Wire::BinaryHeader(ZEOF, 2000);
  std::string damaged = Wire::BinaryHeader(ZRPOS, 7);
  damaged[5] ^= 0x01;
  HeaderPeer peer(run.line, [&](const Wire::Header& h, HeaderPeer& p) -> std::string {
    if (h.Type != ZRINIT || p.Count(ZRINIT) == 1) return UsualSender(h, p, o);
    const int after = p.Count(ZRINIT) - 1;  // the handshakes after the file
    if (after == 1)
      return Frame(o.data, 1024, 2000, ZCRCG, ZCRCE) + damaged + eof + Frame(o.data, 0, 2000, ZCRCG, ZCRCE) + eof;
    if (after < 14) return eof;
    return Wire::HexHeader(ZFIN, 0u);
  });
  ZmodemReceive(run.line.Engine());
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_TRUE(SameData(ReadFile(run.Path("DATA.BIN")), o.data));
  EXPECT_EQ(peer.Count(ZFIN), 1);
}

// A line that brings nothing but garbage, with stars in it that start no
// header, ends the receive: in the first handshake, and after the request
// for a file's data.  Bounded in characters read, the line's own clock:
// 2 million are three minutes at 115200 bps.
TEST(ZmodemReceive, AFloodOfGarbageEnds) {
  for (bool afterOffer : {false, true}) {
    SCOPED_TRACE(afterOffer ? "after the offer" : "in the handshake");
    ReceiveRun run;
    SetHandshake(run.line.Engine(), 18, 5);
    Offer o;
    o.data = XorshiftBytes(3000, 7);
    bool flooding = !afterOffer, offered = false;
    long fed = 0;
    uint32_t seed = 1;
    run.line.SetPeer([&](MemoryLine& line) {
      if (!flooding) {
        for (const Wire::Header& h : Wire::Headers(line.Sent())) {
          if (h.Type == ZRINIT && !offered) {
            offered = true;
            line.Arrive(FileOffer(o));
          }
          if (h.Type == ZRPOS) flooding = true;
        }
      }
      while (flooding && line.Port()->InCount < 4096) {
        std::string junk = "*";
        for (int i = 0; i < 63; ++i) {
          seed = seed * 1103515245 + 12345;
          junk += static_cast<char>('A' + (seed >> 16) % 26);
        }
        line.Arrive(junk);
        fed += static_cast<long>(junk.size());
      }
      return false;
    });
    ZmodemReceive(run.line.Engine());
    EXPECT_NE(LastStatus, StatusOk);
    EXPECT_LT(fed, 2000000);
  }
}

// A subpacket far longer than any (100 KB without a frame end) is one
// error: the receiver asks again and the file arrives.
TEST(ZmodemReceive, AnOverlongSubpacketIsOneError) {
  ReceiveRun run;
  Offer o;
  o.data = XorshiftBytes(3000, 8);
  std::string pending;
  bool offered = false;
  std::size_t requests = 0;
  run.line.SetPeer([&](MemoryLine& line) {
    std::vector<Wire::Header> seen = Wire::Headers(line.Sent());
    for (std::size_t i = 0; i < seen.size(); ++i) {
      const Wire::Header& h = seen[i];
      if (h.Type == ZRINIT && !offered) {
        offered = true;
        pending += FileOffer(o);
      }
      if (h.Type == ZRPOS && i >= requests) {
        requests = i + 1;
        if (h.Position() == 0 && pending.empty() && seen.size() < 4)
          pending += Wire::BinaryHeader(ZDATA, 0) + std::string(100000, 'd');
        else
          pending += Frame(o.data, h.Position(), o.data.size(), ZCRCG, ZCRCE) +
                     Wire::BinaryHeader(ZEOF, static_cast<uint32_t>(o.data.size()));
      }
      if (h.Type == ZRINIT && offered && i > 0 && i >= requests) {
        requests = i + 1;
        pending += Wire::HexHeader(ZFIN, 0u);
      }
      if (h.Type == ZFIN && i >= requests) {
        requests = i + 1;
        pending += "OO";
      }
    }
    std::size_t room = 4096 - std::min<std::size_t>(4096, line.Port()->InCount);
    line.Arrive(std::string_view(pending).substr(0, room));
    pending.erase(0, std::min(room, pending.size()));
    return false;
  });
  ZmodemReceive(run.line.Engine());
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_TRUE(SameData(ReadFile(run.Path("DATA.BIN")), o.data));
}

// A position request the sender did not hear leaves the line quiet: the
// request goes again after a short wait, not after a whole time-out.
TEST(ZmodemReceive, AQuietLineAfterARequestBringsItAgain) {
  ReceiveRun run;
  Offer o;
  o.data = XorshiftBytes(3000, 9);
  HeaderPeer peer(run.line, [&](const Wire::Header& h, HeaderPeer& p) -> std::string {
    if (h.Type == ZRPOS && p.Count(ZRPOS) == 1) return "";  // not heard
    return UsualSender(h, p, o);
  });
  const int before = run.line.Polls();
  ZmodemReceive(run.line.Engine());
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_TRUE(SameData(ReadFile(run.Path("DATA.BIN")), o.data));
  EXPECT_EQ(Positions(peer, ZRPOS), (std::vector<uint32_t>{0, 0}));
  // Well within the time-out for a character (364 ticks, a tick a poll).
  EXPECT_LT(run.line.Polls() - before, 200);
}

TEST(ZmodemReceive, AttentionGoesBeforeEveryRequestAfterAnError) {
  ReceiveRun run;
  Offer o;
  o.data = XorshiftBytes(3000, 3);
  HeaderPeer peer(run.line, [&](const Wire::Header& h, HeaderPeer& p) -> std::string {
    if (h.Type == ZRINIT && p.Count(ZRINIT) == 1)
      // clang-format off
      return Wire::BinaryHeader(ZSINIT, 0) + Wire::Subpacket(std::string("\x03" "ATTN\0", 6), ZCRCW);
    // clang-format on
    if (h.Type == ZACK && p.Count(ZACK) == 1) return FileOffer(o);
    if (h.Type == ZRPOS && p.Count(ZRPOS) == 1) return Frame(o.data, 1000, 3000, ZCRCG, ZCRCE);
    // The handshake's next ZRINIT, while the offer is on its way.
    if (h.Type == ZRINIT && p.Count(ZRINIT) == 2) return "";
    if (h.Type == ZRINIT) return Wire::HexHeader(ZFIN, 0u);
    return UsualSender(h, p, o);
  });
  ZmodemReceive(run.line.Engine());
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_TRUE(SameData(ReadFile(run.Path("DATA.BIN")), o.data));
  const std::string& sent = run.line.Sent();
  // The first request goes plain, the one after the misplaced frame with
  // the attention string in front of it.
  // clang-format off
  std::size_t attn = sent.find("\x03" "ATTN");
  ASSERT_NE(attn, std::string::npos);
  EXPECT_EQ(sent.compare(attn + 5, 4, "**\x18" "B"), 0);
  EXPECT_EQ(sent.find("\x03" "ATTN", attn + 1), std::string::npos);
  // clang-format on
}

TEST(ZmodemReceive, HandshakeRequests) {
  // ZFREECNT: the free bytes of the current drive.
  {
    ReceiveRun run;
    HeaderPeer peer(run.line, [&](const Wire::Header& h, HeaderPeer& p) -> std::string {
      if (h.Type == ZRINIT && p.Count(ZRINIT) == 1) return Wire::HexHeader(ZFREECNT, 0u);
      if (h.Type == ZACK) return Wire::HexHeader(ZFIN, 0u);
      return h.Type == ZFIN ? "OO" : "";
    });
    ZmodemReceive(run.line.Engine());
    EXPECT_EQ(LastStatus, StatusOk);
    uint32_t free = 0;
    DosDiskFree(0, free);
    ASSERT_EQ(Positions(peer, ZACK).size(), 1u);
    EXPECT_NEAR(static_cast<double>(Positions(peer, ZACK)[0]), static_cast<double>(free), 1e8);
  }
  // ZCOMMAND is refused and never run.
  {
    ReceiveRun run;
    std::string victim = run.Path("ran");
    HeaderPeer peer(run.line, [&](const Wire::Header& h, HeaderPeer& p) -> std::string {
      if (h.Type == ZRINIT && p.Count(ZRINIT) == 1)
        return Wire::BinaryHeader(ZCOMMAND, 0) + Wire::Subpacket("touch " + victim + std::string(1, '\0'), ZCRCW);
      if (h.Type == ZNAK) return Wire::HexHeader(ZFIN, 0u);
      return h.Type == ZFIN ? "OO" : "";
    });
    ZmodemReceive(run.line.Engine());
    EXPECT_EQ(LastStatus, StatusOk);
    EXPECT_EQ(peer.Count(ZNAK), 1);
    EXPECT_FALSE(FileExists(victim));
  }
  // A file offer whose subpacket does not end with ZCRCW gets ZNAK, then
  // the offer is taken when it comes right.
  {
    ReceiveRun run;
    Offer o;
    o.data = "short";
    HeaderPeer peer(run.line, [&](const Wire::Header& h, HeaderPeer& p) -> std::string {
      if (h.Type == ZRINIT && p.Count(ZRINIT) == 1) return FileOffer(o, ZCRCG);
      if (h.Type == ZNAK) return "";
      if (h.Type == ZRINIT && p.Count(ZRINIT) == 2) return FileOffer(o);
      if (h.Type == ZRINIT) return Wire::HexHeader(ZFIN, 0u);
      return UsualSender(h, p, o);
    });
    ZmodemReceive(run.line.Engine());
    EXPECT_EQ(LastStatus, StatusOk);
    EXPECT_EQ(peer.Count(ZNAK), 1);
    EXPECT_EQ(ReadFile(run.Path("DATA.BIN")), "short");
  }
  // A sender with nothing to send.
  {
    ReceiveRun run;
    HeaderPeer peer(run.line, [&](const Wire::Header& h, HeaderPeer&) -> std::string {
      if (h.Type == ZRINIT) return Wire::HexHeader(ZFIN, 0u);
      return h.Type == ZFIN ? "OO" : "";
    });
    ZmodemReceive(run.line.Engine());
    EXPECT_EQ(LastStatus, StatusOk);
    EXPECT_EQ(peer.Count(ZFIN), 1);
    EXPECT_TRUE(Events.empty());
  }
}

TEST(ZmodemReceive, SentNamesStayInTheReceiveDirectory) {
  struct Case {
    const char* sent;
    const char* stored;
    // clang-format off
  } cases[] = {{"dir/sub/name.ext", "NAME.EXT"}, {"../../evil.txt", "EVIL.TXT"},
               {"C:\\AUTOEXEC.BAT", "AUTOEXEC.BAT"}, {"..", "NONAME"}};
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    ReceiveRun run;
    Offer o;
    o.name = c.sent;
    o.data = "payload";
    HeaderPeer peer(run.line, [&](const Wire::Header& h, HeaderPeer& p) { return UsualSender(h, p, o); });
    ZmodemReceive(run.line.Engine());
    EXPECT_EQ(LastStatus, StatusOk);
    EXPECT_EQ(ReadFile(run.Path(c.stored)), "payload");
  }
}

// Refused files are skipped and the batch goes on: the next handshake
// starts with ZSKIP.
TEST(ZmodemReceive, SkippedFileAndTheNextOne) {
  ReceiveRun run;
  WriteFile(run.Path("OLD.BIN"), "kept as it is, longer than the offer");
  SetFileTime(run.Path("OLD.BIN"), 1600000000);
  Offer first, second;
  first.name = "old.bin";
  first.data = "offered";
  first.zf1 = ZMPROT;
  second.name = "new.bin";
  second.data = XorshiftBytes(1500, 4);
  HeaderPeer peer(run.line, [&](const Wire::Header& h, HeaderPeer& p) -> std::string {
    if (h.Type == ZRINIT && p.Count(ZRINIT) == 1) return FileOffer(first);
    if (h.Type == ZSKIP) return FileOffer(second);
    if (h.Type == ZRINIT) return Wire::HexHeader(ZFIN, 0u);
    return UsualSender(h, p, second);
  });
  ZmodemReceive(run.line.Engine());
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_EQ(ReadFile(run.Path("OLD.BIN")), "kept as it is, longer than the offer");
  EXPECT_TRUE(SameData(ReadFile(run.Path("NEW.BIN")), second.data));
  EXPECT_EQ(peer.Count(ZSKIP), 1);
  EXPECT_EQ(Events, (std::vector<std::string>{"0 OLD.BIN", "3 OLD.BIN", "0 NEW.BIN", "1 NEW.BIN"}));
}

// Transfers that cannot end well end with a failure status, the partial
// file kept on disk.
TEST(ZmodemReceive, FailuresAreReported) {
  const std::string data = XorshiftBytes(5000, 5);
  struct Case {
    const char* name;
    std::function<std::string(const Wire::Header&, HeaderPeer&, const Offer&)> sender;
    uint16_t status;
  } cases[] = {
      {"sender ends in the middle of the file",
       [&](const Wire::Header& h, HeaderPeer& p, const Offer& o) -> std::string {
         if (h.Type == ZRPOS) return Frame(data, 0, 2048, ZCRCG, ZCRCG) + Wire::HexHeader(ZFIN, 0u);
         return UsualSender(h, p, o);
       },
       StatusCancelRequested},
      {"every subpacket damaged",
       [&](const Wire::Header& h, HeaderPeer& p, const Offer& o) -> std::string {
         if (h.Type == ZRPOS) {
           std::string s = Frame(data, h.Position(), h.Position() + 1024, ZCRCG, ZCRCG);
           s[s.size() - 2] ^= 0x10;
           return s;
         }
         return UsualSender(h, p, o);
       },
       StatusTooManyErrors},
      {"sender falls silent",
       [&](const Wire::Header& h, HeaderPeer& p, const Offer& o) -> std::string {
         if (h.Type == ZRPOS) return p.Count(ZRPOS) == 1 ? Frame(data, 0, 1024, ZCRCG, ZCRCG) : "";
         return UsualSender(h, p, o);
       },
       StatusTooManyErrors},
      {"sender cancels",
       [&](const Wire::Header& h, HeaderPeer& p, const Offer& o) -> std::string {
         if (h.Type == ZRPOS)
           return Frame(data, 0, 1024, ZCRCG, ZCRCG) + std::string(10, '\x18') + std::string(10, '\x08');
         return UsualSender(h, p, o);
       },
       StatusCancelRequested},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReceiveRun run;
    Offer o;
    o.data = data;
    HeaderPeer peer(run.line, [&](const Wire::Header& h, HeaderPeer& p) { return c.sender(h, p, o); });
    ZmodemReceive(run.line.Engine());
    EXPECT_EQ(LastStatus, c.status);
    std::string partial = ReadFile(run.Path("DATA.BIN"));
    EXPECT_LT(partial.size(), data.size());
    EXPECT_TRUE(SameData(partial, data.substr(0, partial.size())));
    ASSERT_FALSE(Events.empty());
    EXPECT_EQ(Events.back(), "2 DATA.BIN");
  }
}

TEST(ZmodemReceive, AbortKey) {
  ReceiveRun run;
  Offer o;
  o.data = XorshiftBytes(3000, 6);
  HeaderPeer peer(run.line, [&](const Wire::Header& h, HeaderPeer& p) -> std::string {
    if (h.Type == ZRPOS) {
      p.Abort = true;
      return "";
    }
    return UsualSender(h, p, o);
  });
  ZmodemReceive(run.line.Engine());
  EXPECT_EQ(LastStatus, StatusCancelRequested);
  EXPECT_NE(run.line.Sent().find(std::string(8, '\x18') + std::string(10, '\x08')), std::string::npos);
}

// Crash recovery and append, from the sender's ZCRESUM or the local
// setting.
TEST(ZmodemReceive, ContinuesAndAppends) {
  const std::string data = XorshiftBytes(5000, 7);
  const std::string other = XorshiftBytes(1000, 8);
  struct Case {
    const char* name;
    std::string local;
    uint8_t zf0, zf1;
    bool localResume;
    uint32_t asked;
    std::string result;
  } cases[] = {
      {"sender asks to resume", data.substr(0, 1000), ZCRESUM, ZMCLOB, false, 1000, data},
      {"local resume", data.substr(0, 1000), 0, ZMCLOB, true, 1000, data},
      {"local file not shorter: management decides", data, ZCRESUM, ZMNEW, false, 0, data},
      {"another file of that name: management decides", other, ZCRESUM, ZMPROT, true, 0, other},
      {"another file of that name, overwrite", other, ZCRESUM, ZMCLOB, false, 0, data},
      {"append", std::string(300, 'a'), 0, ZMAPND, false, 0, std::string(300, 'a') + data},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReceiveRun run;
    WriteFile(run.Path("DATA.BIN"), c.local);
    SetFileTime(run.Path("DATA.BIN"), 1600000000);
    SetResume(run.line.Engine(), c.localResume);
    Offer o;
    o.data = data;
    o.zf0 = c.zf0;
    o.zf1 = c.zf1;
    HeaderPeer peer(run.line, [&](const Wire::Header& h, HeaderPeer& p) { return UsualSender(h, p, o); });
    ZmodemReceive(run.line.Engine());
    EXPECT_EQ(LastStatus, StatusOk);
    EXPECT_TRUE(SameData(ReadFile(run.Path("DATA.BIN")), c.result));
    std::vector<uint32_t> asked = Positions(peer, ZRPOS);
    if (c.result == c.local) {
      EXPECT_TRUE(asked.empty());  // refused, skipped
      EXPECT_EQ(peer.Count(ZSKIP), 1);
    } else {
      ASSERT_FALSE(asked.empty());
      EXPECT_EQ(asked[0], c.asked);
      EXPECT_EQ(GetInitialOffset(run.line.Engine()), static_cast<int32_t>(c.asked));
    }
  }
}

}  // namespace
