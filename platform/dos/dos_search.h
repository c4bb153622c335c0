#pragma once
// DOS directory search (find first / find next) over a host directory.
//
// The mask is a DOS path whose last component may hold the wildcards "*"
// (any run of characters) and "?" (one character, or none at a dot or at
// the end of the name); a name without a dot also matches as if it ended in
// one, so "*.*" and "README.*" match "README".  Matching ignores ASCII case.
// Matches come in the host's directory order.  "." and ".." never match;
// directories match only when the attribute asks for DosAttrDirectory,
// names beginning with a dot (the host's hidden files) only when it asks
// for DosAttrHidden; entries that are neither files nor directories
// (devices, pipes, sockets) never match.
//
// A mask without wildcards names one entry, as a path does: the entry of
// exactly that name, else the first in directory order that matches it
// ignoring case.  So where "a.txt" and "A.TXT" are two files, "a.txt"
// finds the one and "*.TXT" finds both.
//
// DOS cannot hold "\" or ":" in a name: a host name with them is answered
// with each made "_".  While the search lasts, the DOS path of its latest
// match opens the host entry it was found at, in whatever case it is
// written (dos_found_name.h), so a made name, or one of two names that
// differ only in case, opens the file that was found.

#include <cstdint>
#include <string_view>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "support/short_string.h"

enum DosAttribute : uint8_t {
  DosAttrReadOnly = 0x01,
  DosAttrHidden = 0x02,
  DosAttrSystem = 0x04,
  DosAttrVolume = 0x08,
  DosAttrDirectory = 0x10,
  DosAttrArchive = 0x20,
};

// The search state and the last match.  The caller owns it; it holds the
// open host directory between calls, which DosFindClose, the end of the
// search, a new DosFindFirst or its destruction gives back.
struct DosSearchRecord {
  // The last match.
  uint8_t Attr = 0;
  uint32_t Time = 0;  // packed DOS date and time, as in dos_time.h
  int32_t Size = 0;   // 2^31 - 1 for a larger file
  String255 Name;     // the host's name, whole, "\" and ":" made "_"

  // Search state.
  void* Directory = nullptr;  // the host directory stream
  uint8_t SearchAttr = 0;
  String255 Pattern;       // for a mask without wildcards, the host name it names
  bool OneName = false;    // a mask without wildcards
  String255 DosDirectory;  // the mask's directory part, as given
  HostPath HostDirectory;  // the host directory it names

  DosSearchRecord() = default;
  DosSearchRecord(const DosSearchRecord&) = delete;
  DosSearchRecord& operator=(const DosSearchRecord&) = delete;
  ~DosSearchRecord();
};

// Starts a search: DosPathNotFound when the mask's directory does not
// exist, DosNoMoreFiles when nothing matches.
uint16_t DosFindFirst(std::string_view mask, uint8_t attribute, DosSearchRecord& search);
// The next match, or DosNoMoreFiles (which ends the search).
uint16_t DosFindNext(DosSearchRecord& search);
void DosFindClose(DosSearchRecord& search);

// Whether a name matches a mask's last component, as the search matches.
bool DosMaskMatches(std::string_view pattern, std::string_view name);
