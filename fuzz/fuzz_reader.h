#pragma once
// Takes the fields of a structured fuzz input one by one; past the end
// every byte reads as 0 and every run of bytes as empty.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class FuzzReader {
 public:
  FuzzReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string_view Bytes(std::size_t n) {
    n = std::min(n, size_ - at_);
    std::string_view s(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return s;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The wire form of a record stream: each record starts with a kind byte,
// and Record writes the records of the kinds it knows to Out, answering
// false for any other kind, which goes out as the single raw character
// it is.
template <class Record>
std::string WriteRecords(const uint8_t* data, std::size_t size, Record record) {
  FuzzReader in(data, size);
  std::string out;
  while (in.More()) {
    const uint8_t kind = in.Byte();
    if (!record(kind, in, out)) out += static_cast<char>(kind);
  }
  return out;
}
