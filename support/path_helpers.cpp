#include "support/path_helpers.h"

namespace {

constexpr std::size_t NamePartLength = 64;

bool IsDelimiter(char C) { return C == ':' || C == '\\'; }

// The 0-based index of the last delimiter, or npos when there is none.
std::size_t LastDelimiter(std::string_view S) {
  for (std::size_t i = S.size(); i > 0; --i)
    if (IsDelimiter(S[i - 1])) return i - 1;
  return std::string_view::npos;
}

}  // namespace

String255 SlashTerminated(std::string_view S) {
  String255 result(S);
  if (!result.empty() && !IsDelimiter(result[result.size() - 1])) result += '\\';
  return result;
}

String255 DirectoryPart(std::string_view S) {
  const std::size_t last = LastDelimiter(S);
  if (last == std::string_view::npos) return String255();
  // A path that starts with its only delimiter keeps it: "\FILE" is in "\".
  if (last == 0) return String255(S.substr(0, 1));
  // A trailing backslash is dropped unless it follows a drive's ':' (the
  // root of a drive, "C:\", keeps it).
  if (S[last] == '\\' && S[last - 1] != ':') return String255(S.substr(0, last));
  return String255(S.substr(0, last + 1));
}

String255 NamePart(std::string_view S) {
  const std::size_t last = LastDelimiter(S);
  std::string_view name = last == std::string_view::npos ? S : S.substr(last + 1);
  return String255(name.substr(0, NamePartLength));
}
