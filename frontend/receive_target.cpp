/*
 * Cuts after the last backslash, or failing that after the last colon, so the separator stays with
 * the directory part.
 */
#include "frontend/receive_target.h"

ReceiveTarget SplitReceiveTarget(std::string_view FileName) {
  std::size_t cut = FileName.rfind('\\');
  if (cut == std::string_view::npos) cut = FileName.rfind(':');
  const std::size_t nameStart = cut == std::string_view::npos ? 0 : cut + 1;
  return {String255(FileName.substr(0, nameStart)), String255(FileName.substr(nameStart))};
}
