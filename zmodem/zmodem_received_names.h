#pragma once
// The names a receive has created files under.  Received names are cut to
// DOS's 8.3, so two different files of one batch can arrive under one
// name: the second is a file of its own, not the first one existing.

#include <string_view>

#include "support/short_string.h"

struct ReceivedName {
  ReceivedName* Next;
  String255 Path;
};

// Whether Path is the name of a file this receive created.
bool ReceivedThisRun(const ReceivedName* Names, std::string_view Path);
// Adds Path to the list; false when memory is short.
bool RememberReceived(ReceivedName*& Names, std::string_view Path);
// Empties the list.
void ForgetReceived(ReceivedName*& Names);
