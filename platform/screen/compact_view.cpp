#include "platform/screen/compact_view.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Line = std::string;  // characters of code page 437

std::uint8_t CharAt(const ScreenFrame& frame, int row, int column) {
  return frame.Cells[(row - 1) * ScreenColumns + (column - 1)].Char;
}

Line Characters(const ScreenFrame& frame, int row, int first, int last) {
  Line line;
  for (int column = first; column <= last; ++column) line += static_cast<char>(CharAt(frame, row, column));
  return line;
}

void TrimBlanks(Line& line) {
  line.erase(line.find_last_not_of(' ') + 1);
  line.erase(0, std::min(line.find_first_not_of(' '), line.size()));
}

// The window's title and its rows, the common indent and the blank rows
// left out.
std::vector<Line> WindowLines(const ScreenFrame& frame, const WindowOutline& w) {
  std::vector<Line> lines;
  if (w.Right - w.Left < 2) return lines;
  // The title interrupts the top border, which ends in the border's own
  // character next to the corner.
  Line title = Characters(frame, w.Top, w.Left + 1, w.Right - 1);
  const char border = static_cast<char>(CharAt(frame, w.Top, w.Right - 1));
  title.erase(title.find_last_not_of(border) + 1);
  title.erase(0, std::min(title.find_first_not_of(border), title.size()));
  TrimBlanks(title);
  if (!title.empty()) lines.push_back(title);

  std::vector<Line> rows;
  std::size_t indent = std::string::npos;
  for (int row = w.Top + 1; row < w.Bottom; ++row) {
    Line text = Characters(frame, row, w.Left + 1, w.Right - 1);
    text.erase(text.find_last_not_of(' ') + 1);
    if (text.empty()) continue;
    indent = std::min(indent, text.find_first_not_of(' '));
    rows.push_back(text);
  }
  for (Line& text : rows) lines.push_back(text.substr(indent));
  return lines;
}

Line OneLine(const WindowOutline& w, const std::vector<Line>& lines) {
  if (w.SummaryLength > 0) return Line(w.Summary, static_cast<std::size_t>(w.SummaryLength));
  Line joined;
  for (const Line& line : lines) joined += (joined.empty() ? "" : "  ") + line;
  return joined;
}

// Line broken at its blanks into lines of at most Columns (a word longer
// than that is cut), at most Rows of them.
std::vector<Line> Folded(const Line& line, int rows, int columns) {
  std::vector<Line> lines;
  std::size_t at = 0;
  const auto width = static_cast<std::size_t>(columns);
  while (at < line.size() && static_cast<int>(lines.size()) < rows) {
    std::size_t end = std::min(line.size(), at + width);
    if (end < line.size()) {
      const std::size_t blank = line.rfind(' ', end);
      if (blank != std::string::npos && blank > at) end = blank;
    }
    lines.push_back(line.substr(at, end - at));
    at = line.find_first_not_of(' ', end);
    if (at == std::string::npos) break;
  }
  return lines;
}

}  // namespace

int ComposeCompactView(const ScreenFrame& frame, int rows, int columns, ScreenGrid& into) {
  into.fill(ScreenCell{' ', NormalAttr});
  rows = std::clamp(rows, 1, ScreenRows);
  columns = std::clamp(columns, 1, ScreenColumns);
  const int count = std::min(frame.WindowsOpen, MaxOutlinedWindows);

  std::vector<std::vector<Line>> windows;
  std::size_t total = 0, widest = 0;
  for (int i = 0; i < count; ++i) {
    windows.push_back(WindowLines(frame, frame.Windows[i]));
    total += windows.back().size();
    for (const Line& line : windows.back()) widest = std::max(widest, line.size());
  }
  std::vector<Line> shown;
  if (total <= static_cast<std::size_t>(rows) && widest <= static_cast<std::size_t>(columns)) {
    for (const auto& lines : windows) shown.insert(shown.end(), lines.begin(), lines.end());
  } else if (count == 1) {
    // The one window's line, folded over the rows there are.
    shown = Folded(OneLine(frame.Windows[0], windows[0]), rows, columns);
  } else {
    // The newest windows are the ones the user must see (an error prompt
    // over the status window).
    for (int i = std::max(0, count - rows); i < count; ++i) shown.push_back(OneLine(frame.Windows[i], windows[i]));
  }
  int row = 0;
  for (const Line& line : shown) {
    const std::size_t length = std::min(line.size(), static_cast<std::size_t>(columns));
    for (std::size_t i = 0; i < length; ++i)
      into[row * ScreenColumns + i] = ScreenCell{static_cast<std::uint8_t>(line[i]), NormalAttr};
    ++row;
  }
  return std::max(row, 1);
}
