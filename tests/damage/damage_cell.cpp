#include "damage_cell.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/shell_process.h"
#include "common/test_files.h"

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The command one end runs: in its directory, its standard error and exit
// status into files beside it.  An end the cable hangs up leaves no status.
std::string EndCommand(const std::string& dir, const std::string& side, const std::string& body) {
  return "cd " + Quote(dir + "/" + side) + " && " + body + " 2>" + Quote(dir + "/" + side + ".err") + "; echo $? >" +
         Quote(dir + "/" + side + ".rc");
}

std::string KestrixCommand(const Protocol& protocol, bool sends) {
  return Quote(KestrixProgram()) + " -P1 -D-@max " + protocol.Switch + (sends ? " -T" : " -R") + " -FDATA.BIN";
}

EndResult EndOf(const std::string& dir, const std::string& side) {
  EndResult r;
  std::string rc = ReadFile(dir + "/" + side + ".rc");
  if (!rc.empty()) r.Exit = std::stoi(rc);
  r.Output = ReadFile(dir + "/" + side + ".err");
  return r;
}

// The one file that came into "to", whatever case its name was given.
std::string ReceivedPath(const std::string& dir) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(dir + "/to", ignored))
    if (Lower(entry.path().filename().string()) == "data.bin") return entry.path().string();
  return "";
}

bool CopyMatches(const Protocol& protocol, const std::string& sent, const std::string& got) {
  switch (protocol.Kind) {
    case Protocol::Exact:
      return got == sent;
    case Protocol::XmodemFill:
      // Xmodem carries no length: the last block is filled with Ctrl-Z.
      return got.size() >= sent.size() && got.size() - sent.size() < protocol.Block &&
             got.compare(0, sent.size(), sent) == 0 && got.find_first_not_of('\x1a', sent.size()) == std::string::npos;
    case Protocol::AsciiCapture:
      // The capture keeps the sender's Ctrl-Z that ends it.
      return got == sent + '\x1a';
  }
  return false;
}

// Runs the cable with Args, its standard error into Log; InTime is false
// when it had to be stopped at Limit.
void RunWithLimit(const std::vector<std::string>& args, const std::string& log, double limit, bool& inTime) {
  ShellOptions run;
  run.InputFromNull = true;
  run.Errors = log;
  ShellProcess cable("exec " + QuoteAll(args), run);
  inTime = cable.WaitFor(limit);
  if (!inTime) {
    // The cable hangs up both ends when it is stopped.
    kill(cable.Pid(), SIGTERM);
    std::this_thread::sleep_for(std::chrono::seconds(3));
  }
  cable.Wait(0);
}

}  // namespace

std::string KestrixProgram() { return KESTRIX_BINARY_DIR "/kestrix"; }
std::string CableProgram() { return KESTRIX_BINARY_DIR "/nullmodem"; }

std::string CellFile(std::size_t size, unsigned seed, bool text) {
  std::string bytes(size, '\0');
  uint32_t state = seed * 2654435761u + 7;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    uint8_t b = static_cast<uint8_t>(state >> 16);
    if (text)
      b = static_cast<uint8_t>((i % 1000 == 999) ? '\r' : (i % 1000 == 998) ? '\n' : ' ' + b % 95);
    else if (i % 97 < 12)
      // Runs of what the protocols escape or frame with.
      b = "\x18\x11\x13\x01\x02\x04\x06\x15\x7f\xff\x0d\x40"[i % 97];
    bytes[i] = static_cast<char>(b);
  }
  return bytes;
}

CellResult RunCell(const Protocol& protocol, Pairing pairing, const Damage& damage, const std::string& dir,
                   const std::string& contents, unsigned seed, double limitSeconds) {
  std::filesystem::create_directories(dir + "/from");
  std::filesystem::create_directories(dir + "/to");
  std::filesystem::remove(dir + "/from.rc");
  std::filesystem::remove(dir + "/to.rc");
  { std::ofstream(dir + "/from/DATA.BIN", std::ios::binary) << contents; }
  std::string sendBody =
      pairing == Pairing::PeerToKestrix ? std::string(protocol.PeerSend) : KestrixCommand(protocol, true);
  std::string receiveBody =
      pairing == Pairing::KestrixToPeer ? std::string(protocol.PeerReceive) : KestrixCommand(protocol, false);

  std::vector<std::string> args{CableProgram(), "--bps", "230400", "--seed", std::to_string(seed), "--grace", "5"};
  for (const std::string& o : damage.Options) args.push_back(o);
  if (damage.Cut) {
    args.push_back("--cut-after");
    args.push_back(std::to_string(contents.size() * 2 / 5));
  }
  args.push_back("--");
  args.push_back(EndCommand(dir, "from", sendBody));
  args.push_back("--");
  args.push_back(EndCommand(dir, "to", receiveBody));

  CellResult r;
  auto start = std::chrono::steady_clock::now();
  RunWithLimit(args, dir + "/cable.log", limitSeconds, r.InTime);
  r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.CableLog = ReadFile(dir + "/cable.log");
  r.Sender = EndOf(dir, "from");
  r.Receiver = EndOf(dir, "to");

  if (pairing == Pairing::KestrixToPeer) {
    // A peer says it has the file by its exit status.
    r.ReceiverClaims = r.Receiver.Exit == 0;
  } else {
    const std::string out = Lower(r.Receiver.Output);
    r.ReceiverClaims = out.find("transfer complete") != std::string::npos;
  }
  std::string path = ReceivedPath(dir);
  r.Received = !path.empty();
  const std::string got = r.Received ? ReadFile(path) : std::string();
  r.ReceivedSize = got.size();
  r.CopyMatches = r.Received && CopyMatches(protocol, contents, got);
  return r;
}

long CarriedAToB(const std::string& cableLog) {
  std::size_t at = cableLog.find("A->B ");
  if (at == std::string::npos) return -1;
  return std::stol(cableLog.substr(at + 5));
}
