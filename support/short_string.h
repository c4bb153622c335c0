#pragma once
// Length-limited strings of the system: at most N characters (N <= 255),
// held inline so that storing one never allocates.  A longer value is cut
// to N characters when it is stored, as the fields of the records say.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

template <std::size_t N>
class ShortString {
  static_assert(N >= 1 && N <= 255, "a short string holds 1 to 255 characters");

 public:
  static constexpr std::size_t Capacity = N;

  ShortString() { text_[0] = '\0'; }
  ShortString(const char* s) { assign(std::string_view(s ? s : "")); }
  ShortString(std::string_view s) { assign(s); }
  // clang-format off
  template <std::size_t M>
  ShortString(const ShortString<M>& other) { assign(other.view()); }

  ShortString& operator=(std::string_view s) { assign(s); return *this; }
  ShortString& operator=(const char* s) { assign(std::string_view(s ? s : "")); return *this; }
  template <std::size_t M>
  ShortString& operator=(const ShortString<M>& other) { assign(other.view()); return *this; }
  // clang-format on

  void assign(std::string_view s) {
    length_ = static_cast<std::uint8_t>(s.size() < N ? s.size() : N);
    if (length_ != 0) std::memmove(text_, s.data(), length_);
    text_[length_] = '\0';
  }
  // Appends what fits; the rest is cut.
  ShortString& operator+=(std::string_view s) {
    std::size_t room = N - length_;
    std::size_t n = s.size() < room ? s.size() : room;
    if (n != 0) std::memmove(text_ + length_, s.data(), n);
    length_ = static_cast<std::uint8_t>(length_ + n);
    text_[length_] = '\0';
    return *this;
  }
  ShortString& operator+=(char c) {
    if (length_ < N) {
      text_[length_++] = c;
      text_[length_] = '\0';
    }
    return *this;
  }
  // clang-format off
  template <std::size_t M>
  ShortString& operator+=(const ShortString<M>& s) { return *this += s.view(); }

  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  void clear() { length_ = 0; text_[0] = '\0'; }
  // clang-format on
  const char* c_str() const { return text_; }
  std::string_view view() const { return std::string_view(text_, length_); }
  operator std::string_view() const { return view(); }
  char operator[](std::size_t i) const { return text_[i]; }
  char& operator[](std::size_t i) { return text_[i]; }
  // Shortens the string to n characters (no effect when it is shorter).
  void truncate(std::size_t n) {
    if (n < length_) {
      length_ = static_cast<std::uint8_t>(n);
      text_[length_] = '\0';
    }
  }

  friend bool operator==(const ShortString& a, std::string_view b) { return a.view() == b; }

 private:
  std::uint8_t length_ = 0;
  char text_[N + 1];
};

using String255 = ShortString<255>;
