/*
 * Keeps a singly linked list of paths, newest first, searched by exact comparison; the caller owns
 * the head pointer, which must start null.
 */
#include "zmodem/zmodem_received_names.h"

#include <new>

#include "support/memory.h"

bool ReceivedThisRun(const ReceivedName* Names, std::string_view Path) {
  for (const ReceivedName* n = Names; n != nullptr; n = n->Next)
    if (n->Path.view() == Path) return true;
  return false;
}

bool RememberReceived(ReceivedName*& Names, std::string_view Path) {
  if (ReceivedThisRun(Names, Path)) return true;
  ReceivedName* node = nullptr;
  if (!TryAllocate(node, sizeof(ReceivedName))) return false;
  new (node) ReceivedName{Names, String255(Path)};
  // The head moves only once the node is built, so a failed allocation leaves the list intact.
  Names = node;
  return true;
}

void ForgetReceived(ReceivedName*& Names) {
  while (Names != nullptr) {
    ReceivedName* next = Names->Next;
    Names->~ReceivedName();
    ReleaseBlock(Names, sizeof(ReceivedName));
    Names = next;
  }
}
