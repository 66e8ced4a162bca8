#pragma once

#include <cstddef>
#include <cstdint>

namespace omcore::fuzzing {

/// Reads a fuzz input as a stream of choices for a generator; once it is used up every choice is 0,
/// so any input, however short, builds a whole value.
class FuzzChoices {
 public:
  FuzzChoices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t next() { return position_ < size_ ? data_[position_++] : 0; }
  bool done() const { return position_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

}  // namespace omcore::fuzzing
