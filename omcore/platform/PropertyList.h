#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// A value that a property list can hold: the settings store, the app's info file and the payload
/// of notifications all use it. Integers are signed 64-bit; dictionaries are ordered by key.
class OMCORE_API PropertyValue {
 public:
  using Array = std::vector<PropertyValue>;
  using Dictionary = std::map<std::string, PropertyValue, std::less<>>;
  using Date = std::chrono::system_clock::time_point;

  enum class Type { boolean, integer, real, string, data, date, array, dictionary };

  PropertyValue(bool value);  // NOLINT(google-explicit-constructor)
  template <std::integral T>
    requires(!std::is_same_v<T, bool> && !std::is_same_v<T, char> && !std::is_same_v<T, char8_t> &&
             !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t> && !std::is_same_v<T, wchar_t>)
  PropertyValue(T value)  // NOLINT(google-explicit-constructor)
      : PropertyValue(IntegerTag{}, static_cast<std::int64_t>(value)) {}
  PropertyValue(double value);             // NOLINT
  PropertyValue(float value);              // NOLINT
  PropertyValue(std::string value);        // NOLINT
  PropertyValue(std::string_view value);   // NOLINT
  PropertyValue(const char* value);        // NOLINT
  PropertyValue(Data value);               // NOLINT
  PropertyValue(Date value);               // NOLINT
  PropertyValue(Array value);              // NOLINT
  PropertyValue(Dictionary value);         // NOLINT

  Type type() const noexcept { return static_cast<Type>(storage_.index()); }

  /// True when the value holds exactly a T (bool, std::int64_t, double, std::string, Data, Date,
  /// Array or Dictionary). No conversion between kinds is made here.
  template <class T>
  bool is() const noexcept {
    return std::holds_alternative<T>(storage_);
  }
  template <class T>
  const T* getIf() const noexcept {
    return std::get_if<T>(&storage_);
  }
  template <class T>
  T* getIf() noexcept {
    return std::get_if<T>(&storage_);
  }

  /// The member `key` of a dictionary value; nullptr when this is no dictionary or has no such key.
  const PropertyValue* find(std::string_view key) const;

  friend bool operator==(const PropertyValue& a, const PropertyValue& b);

 private:
  // Every integer type's constructor ends here, so that the storage is built in the library.
  struct IntegerTag {};
  PropertyValue(IntegerTag, std::int64_t value);

  // The order of the alternatives follows `Type`.
  std::variant<bool, std::int64_t, double, std::string, Data, Date, Array, Dictionary> storage_;
};
// The friends above, exported (see omcore/platform/Export.h).
OMCORE_API bool operator==(const PropertyValue& a, const PropertyValue& b);

/// A readable, JSON-like text of the value, for logs and test failure messages.
OMCORE_API std::string describe(const PropertyValue& value);
OMCORE_API std::ostream& operator<<(std::ostream& out, const PropertyValue& value);

/// Why a property list could not be read or written.
struct OMCORE_API PropertyListError {
  enum class Code {
    fileNotFound,      ///< the file does not exist
    readFailed,        ///< the file exists but could not be read (permissions, a folder, I/O)
    tooLarge,          ///< larger than `maximumPropertyListSize`
    malformed,         ///< neither a valid XML nor a valid binary property list
    unsupportedValue,  ///< a value that cannot be represented (see `writePropertyList`)
    tooDeep,           ///< nesting deeper than `maximumPropertyListDepth`
    writeFailed,       ///< the file could not be written; the previous file is untouched
  };
  Code code = Code::malformed;
  std::string message;
  std::string path;

  friend bool operator==(const PropertyListError& a, const PropertyListError& b) { return a.code == b.code; }
};
OMCORE_API std::string errorDescription(const PropertyListError& error);

enum class PropertyListFormat { xml, binary };

/// Property lists bigger than this are refused instead of read into memory.
inline constexpr std::size_t maximumPropertyListSize = 64 * 1024 * 1024;
/// Arrays and dictionaries nested deeper than this are refused, on reading and on writing.
inline constexpr int maximumPropertyListDepth = 256;

/// Either the value read or why it could not be read.
using PropertyListResult = std::variant<PropertyValue, PropertyListError>;
/// Either the encoded bytes or why the value could not be encoded.
using PropertyListDataResult = std::variant<Data, PropertyListError>;

/// Decodes a property list in XML or binary form (detected from the bytes). Malformed input gives
/// a `malformed` (or `tooDeep`, `tooLarge`, `unsupportedValue`) error, never a crash.
OMCORE_API PropertyListResult parsePropertyList(const Data& bytes);

/// Encodes a value. Strings and keys must be valid UTF-8 without NUL characters and dates must lie
/// within 2^31 seconds of the property-list epoch 2001-01-01 (about 1933 to 2069): anything else
/// is an `unsupportedValue` error rather than a silently changed value. The binary form keeps dates
/// to within a microsecond (it stores seconds as a floating-point number); the XML form keeps whole
/// seconds.
OMCORE_API PropertyListDataResult serializePropertyList(const PropertyValue& value, PropertyListFormat format);

/// Reads a property list file (XML or binary).
OMCORE_API PropertyListResult readPropertyList(const std::filesystem::path& path);

/// Writes a property list file atomically: the previous file stays whole until the new one is
/// complete on disk. Returns the error, or nothing on success.
[[nodiscard]] OMCORE_API std::optional<PropertyListError> writePropertyList(const std::filesystem::path& path,
                                                                 const PropertyValue& value,
                                                                 PropertyListFormat format = PropertyListFormat::binary);

}  // namespace omcore
