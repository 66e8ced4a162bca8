#include "omcore/platform/internal/BinaryPropertyList.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace omcore::detail {

namespace {

// The layout: "bplist00", the objects, the offset table (one offset per object), and a trailer of
// 32 bytes: 6 unused, the width of an offset, the width of a reference, then three 64-bit numbers:
// the object count, the top object's index and the offset table's position.
constexpr std::size_t kBinaryHeaderSize = 8;
constexpr std::size_t kBinaryTrailerSize = 32;

// Object kinds: the high half of an object's first byte.
constexpr unsigned kKindSimple = 0x0;  // 0x08 false, 0x09 true (0x00 null and 0x0F fill are no values)
constexpr unsigned kKindInteger = 0x1;
constexpr unsigned kKindReal = 0x2;
constexpr unsigned kKindDate = 0x3;
constexpr unsigned kKindData = 0x4;
constexpr unsigned kKindASCII = 0x5;
constexpr unsigned kKindUTF16 = 0x6;
constexpr unsigned kKindUID = 0x8;
constexpr unsigned kKindArray = 0xA;
constexpr unsigned kKindSet = 0xC;
constexpr unsigned kKindDictionary = 0xD;

std::uint64_t bigEndianNumber(const std::uint8_t* bytes, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = (value << 8) | bytes[i];
  return value;
}

bool isSupportedWidth(std::size_t width) { return width == 1 || width == 2 || width == 4 || width == 8; }

class BinaryListCheck {
 public:
  explicit BinaryListCheck(const Data& bytes) : bytes_(bytes) {}

  std::optional<PropertyListError> run() {
    checkAll();
    return error_;
  }

 private:
  enum class State : std::uint8_t { unseen, open, done };

  // The trailer, the offset table and every offset, then the objects from the top one down.
  bool checkAll() {
    if (bytes_.size() < kBinaryHeaderSize + kBinaryTrailerSize) {
      return fail(PropertyListError::Code::malformed, "too short for a binary property list");
    }
    const std::uint8_t* trailer = bytes_.data() + bytes_.size() - kBinaryTrailerSize;
    offsetWidth_ = trailer[6];
    referenceWidth_ = trailer[7];
    objectCount_ = bigEndianNumber(trailer + 8, 8);
    const std::uint64_t top = bigEndianNumber(trailer + 16, 8);
    tableOffset_ = bigEndianNumber(trailer + 24, 8);
    const std::uint64_t tableEnd = bytes_.size() - kBinaryTrailerSize;

    if (!isSupportedWidth(offsetWidth_) || !isSupportedWidth(referenceWidth_)) {
      return fail(PropertyListError::Code::malformed, "the trailer names an unsupported offset or reference width");
    }
    if (tableOffset_ < kBinaryHeaderSize || tableOffset_ > tableEnd ||
        objectCount_ > (tableEnd - tableOffset_) / offsetWidth_) {
      return fail(PropertyListError::Code::malformed, "the offset table lies outside the file");
    }
    if (objectCount_ == 0 || top >= objectCount_) {
      return fail(PropertyListError::Code::malformed, "the top object is not in the offset table");
    }
    // Every object that a reader would keep is reachable and counts as a value at least once.
    if (objectCount_ > kMaximumBinaryPropertyListValues) return tooManyValues();
    for (std::uint64_t index = 0; index < objectCount_; ++index) {
      const std::uint64_t offset = offsetOf(index);
      if (offset < kBinaryHeaderSize || offset >= tableOffset_) {
        return fail(PropertyListError::Code::malformed, "object " + std::to_string(index) + " lies outside the object area");
      }
    }
    state_.assign(objectCount_, State::unseen);
    height_.assign(objectCount_, 0);
    values_.assign(objectCount_, 0);
    return visit(top, 0);
  }

  // Keeps the first error; false, so that a check can end with `return fail(…)`.
  bool fail(PropertyListError::Code code, std::string message) {
    if (!error_) error_ = PropertyListError{code, std::move(message), {}};
    return false;
  }

  bool tooManyValues() {
    return fail(PropertyListError::Code::tooLarge,
                "expands to more than " + std::to_string(kMaximumBinaryPropertyListValues) + " values");
  }

  std::uint64_t offsetOf(std::uint64_t index) const {
    return bigEndianNumber(bytes_.data() + tableOffset_ + index * offsetWidth_, offsetWidth_);
  }

  unsigned kindOf(std::uint64_t index) const { return bytes_[offsetOf(index)] >> 4; }

  // The number of bytes from `at` to the end of the object area.
  std::uint64_t room(std::uint64_t at) const { return at <= tableOffset_ ? tableOffset_ - at : 0; }

  // The element count or byte length of the object whose marker is at `at - 1`: the marker's low
  // half, or, when that is 0xF, an integer object of 1, 2, 4 or 8 bytes that follows. Moves `at`
  // past what it read.
  std::optional<std::uint64_t> length(std::uint8_t marker, std::uint64_t& at) {
    if ((marker & 0x0F) != 0x0F) return marker & 0x0F;
    if (room(at) < 1) {
      fail(PropertyListError::Code::malformed, "a length runs past the object area");
      return std::nullopt;
    }
    const std::uint8_t lengthMarker = bytes_[at];
    if ((lengthMarker >> 4) != kKindInteger || (lengthMarker & 0x0F) > 3) {
      fail(PropertyListError::Code::malformed, "a length is not an integer of at most 8 bytes");
      return std::nullopt;
    }
    const std::size_t width = std::size_t{1} << (lengthMarker & 0x0F);
    if (room(at + 1) < width) {
      fail(PropertyListError::Code::malformed, "a length runs past the object area");
      return std::nullopt;
    }
    const std::uint64_t value = bigEndianNumber(bytes_.data() + at + 1, width);
    at += 1 + width;
    return value;
  }

  bool needs(std::uint64_t at, std::uint64_t count, std::uint64_t unit) {
    if (count > room(at) / unit) return fail(PropertyListError::Code::malformed, "an object runs past the object area");
    return true;
  }

  bool checkInteger(std::uint8_t marker, std::uint64_t at) {
    const unsigned exponent = marker & 0x0F;
    if (exponent > 4) return fail(PropertyListError::Code::malformed, "an integer wider than 16 bytes");
    const std::uint64_t width = std::uint64_t{1} << exponent;
    if (!needs(at, width, 1)) return false;
    if (width == 16) {
      // libplist keeps the low 8 bytes only: the value must fit in 64 signed bits.
      const std::uint64_t high = bigEndianNumber(bytes_.data() + at, 8);
      const std::uint64_t low = bigEndianNumber(bytes_.data() + at + 8, 8);
      const bool negative = (low >> 63) != 0;
      if (high != (negative ? ~std::uint64_t{0} : 0)) {
        return fail(PropertyListError::Code::unsupportedValue, "an integer does not fit in 64 bits");
      }
    }
    return true;
  }

  bool checkDate(std::uint8_t marker, std::uint64_t at) {
    if ((marker & 0x0F) != 3) return fail(PropertyListError::Code::malformed, "a date that is not 8 bytes");
    if (!needs(at, 8, 1)) return false;
    const std::uint64_t bits = bigEndianNumber(bytes_.data() + at, 8);
    const auto seconds = std::bit_cast<double>(bits);
    // libplist turns the seconds into a 32-bit count; anything else would come back changed.
    if (!std::isfinite(seconds) || seconds <= -2147483649.0 || seconds >= 2147483648.0) {
      return fail(PropertyListError::Code::unsupportedValue, "a date outside the representable range");
    }
    return true;
  }

  bool checkASCII(std::uint64_t at, std::uint64_t count) {
    if (!needs(at, count, 1)) return false;
    const auto* begin = bytes_.data() + at;
    if (std::find(begin, begin + count, std::uint8_t{0}) != begin + count) {
      return fail(PropertyListError::Code::unsupportedValue, "a key or string holds a NUL character");
    }
    return true;
  }

  bool checkUTF16(std::uint64_t at, std::uint64_t count) {
    if (!needs(at, count, 2)) return false;
    bool expectTrail = false;
    for (std::uint64_t i = 0; i < count; ++i) {
      const auto unit = static_cast<std::uint16_t>(bigEndianNumber(bytes_.data() + at + 2 * i, 2));
      const bool lead = unit >= 0xD800 && unit <= 0xDBFF;
      const bool trail = unit >= 0xDC00 && unit <= 0xDFFF;
      if (unit == 0) return fail(PropertyListError::Code::unsupportedValue, "a key or string holds a NUL character");
      // libplist drops unpaired surrogates without a word.
      if (expectTrail != trail) {
        return fail(PropertyListError::Code::malformed, "a UTF-16 string holds an unpaired surrogate");
      }
      expectTrail = lead;
    }
    if (expectTrail) return fail(PropertyListError::Code::malformed, "a UTF-16 string holds an unpaired surrogate");
    return true;
  }

  // Checks the object `index`, met `depth` levels below the top, and everything under it.
  bool visit(std::uint64_t index, int depth) {
    if (depth > maximumPropertyListDepth) {
      return fail(PropertyListError::Code::tooDeep, "more than " + std::to_string(maximumPropertyListDepth) + " levels");
    }
    switch (state_[index]) {
      case State::open: return fail(PropertyListError::Code::malformed, "an object contains itself");
      case State::done:
        if (depth + height_[index] > maximumPropertyListDepth) {
          return fail(PropertyListError::Code::tooDeep, "more than " + std::to_string(maximumPropertyListDepth) + " levels");
        }
        return true;
      case State::unseen: break;
    }
    state_[index] = State::open;
    std::uint64_t at = offsetOf(index);
    const std::uint8_t marker = bytes_[at++];
    std::uint64_t values = 1;
    int height = 0;
    switch (const unsigned kind = marker >> 4) {
      case kKindSimple:
        if (marker != 0x08 && marker != 0x09) {
          return fail(PropertyListError::Code::malformed, "an object that holds no value");
        }
        break;
      case kKindInteger:
        if (!checkInteger(marker, at)) return false;
        break;
      case kKindReal: {
        const unsigned exponent = marker & 0x0F;
        if (exponent != 2 && exponent != 3) return fail(PropertyListError::Code::malformed, "a real that is not 4 or 8 bytes");
        if (!needs(at, std::uint64_t{1} << exponent, 1)) return false;
        break;
      }
      case kKindDate:
        if (!checkDate(marker, at)) return false;
        break;
      case kKindData:
      case kKindASCII:
      case kKindUTF16: {
        auto count = length(marker, at);
        if (!count) return false;
        const bool sound = kind == kKindData    ? needs(at, *count, 1)
                           : kind == kKindASCII ? checkASCII(at, *count)
                                                : checkUTF16(at, *count);
        if (!sound) return false;
        break;
      }
      case kKindUID: return fail(PropertyListError::Code::unsupportedValue, "archiver UID values are not supported");
      case kKindSet: return fail(PropertyListError::Code::unsupportedValue, "sets are not property-list values");
      case kKindArray:
      case kKindDictionary: {
        auto count = length(marker, at);
        if (!count) return false;
        const bool dictionary = kind == kKindDictionary;
        // A dictionary lists its keys' references, then its values' references.
        if (!needs(at, *count, dictionary ? 2 * referenceWidth_ : referenceWidth_)) return false;
        const std::uint64_t references = dictionary ? 2 * *count : *count;
        for (std::uint64_t i = 0; i < references; ++i) {
          const std::uint64_t child = bigEndianNumber(bytes_.data() + at + i * referenceWidth_, referenceWidth_);
          if (child >= objectCount_) {
            return fail(PropertyListError::Code::malformed, "a reference points past the offset table");
          }
          if (dictionary && i < *count && kindOf(child) != kKindASCII && kindOf(child) != kKindUTF16) {
            return fail(PropertyListError::Code::malformed, "a dictionary key is not a string");
          }
          if (!visit(child, depth + 1)) return false;
          values = std::min<std::uint64_t>(values + values_[child], kMaximumBinaryPropertyListValues + 1);
          height = std::max(height, height_[child] + 1);
        }
        break;
      }
      default: return fail(PropertyListError::Code::malformed, "an object of unknown kind");
    }
    if (values > kMaximumBinaryPropertyListValues) return tooManyValues();
    values_[index] = static_cast<std::uint32_t>(values);
    height_[index] = static_cast<std::int16_t>(height);
    state_[index] = State::done;
    return true;
  }

  const Data& bytes_;
  std::size_t offsetWidth_ = 0;
  std::size_t referenceWidth_ = 0;
  std::uint64_t objectCount_ = 0;
  std::uint64_t tableOffset_ = 0;
  std::vector<State> state_;
  std::vector<std::int16_t> height_;   // the longest path below a checked object
  std::vector<std::uint32_t> values_;  // how many values a checked object expands to
  std::optional<PropertyListError> error_;
};

}  // namespace

std::optional<PropertyListError> checkBinaryPropertyList(const Data& bytes) { return BinaryListCheck(bytes).run(); }

}  // namespace omcore::detail
