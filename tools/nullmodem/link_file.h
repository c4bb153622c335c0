#pragma once
// The symbolic links through which programs find the two ends of the cable.

#include <string>

// Makes Path a symbolic link to Target.  An existing symbolic link there is
// replaced (a cable that was killed leaves its links behind); any other file
// is left alone and the call fails with the reason in Error.
bool PlaceLink(const std::string& path, const std::string& target, std::string& error);

// Removes Path if it is still the link to Target that PlaceLink made.
void RemoveLink(const std::string& path, const std::string& target);
