#pragma once
// One cell of the damage matrix: a file moved by one protocol between
// two programs on the two ends of the null-modem cable, with the line
// damaged as the cell says, and what each end made of it.
//
// Each end runs in a directory of its own ("from" holds the file, "to"
// gets it); each end's exit status and standard error are kept, so a
// crash, a hang-up by the cable and a claimed success can be told apart.

#include <string>
#include <vector>

// Who is on the two ends.
enum class Pairing {
  KestrixToKestrix,
  KestrixToPeer,  // the program sends, the peer receives
  PeerToKestrix,
};

struct Protocol {
  const char* Name;
  const char* Switch;       // the program's protocol switch
  const char* PeerReceive;  // the peer receiving into its directory; null: none
  const char* PeerSend;     // the peer sending DATA.BIN; null: none
  bool Checksum;            // the peer receiver asks for the 8-bit checksum
  enum Copy { Exact, XmodemFill, AsciiCapture } Kind;
  std::size_t Block;  // XmodemFill: the block size the fill rounds to
};

struct Damage {
  const char* Name;
  std::vector<std::string> Options;  // the cable's damage options
  bool Cut;                          // --cut-after part-way into the file
};

struct EndResult {
  int Exit = -1;       // the end's exit status; -1 when the cable hung it up
  std::string Output;  // its standard error: the program's result line
};

struct CellResult {
  EndResult Sender, Receiver;
  bool InTime = false;           // the cable ended within the cell's limit
  bool ReceiverClaims = false;   // the receiving end reported the file complete
  bool CopyMatches = false;      // the received file is the file sent
  bool Received = false;         // a file of the name is in "to"
  std::size_t ReceivedSize = 0;  // its length
  std::string CableLog;
  double Seconds = 0;
};

std::string KestrixProgram();
std::string CableProgram();

// Bytes of every value, with runs of the protocols' control characters;
// Text leaves out Ctrl-Z and keeps to printable lines, for ASCII.
std::string CellFile(std::size_t size, unsigned seed, bool text);

// Runs one cell in Dir (which must exist and be empty, except for a
// "to" directory kept from an earlier run of the same cell).
CellResult RunCell(const Protocol& protocol, Pairing pairing, const Damage& damage, const std::string& dir,
                   const std::string& contents, unsigned seed, double limitSeconds);

// What the cable's closing line says was carried from A to B.
long CarriedAToB(const std::string& cableLog);
