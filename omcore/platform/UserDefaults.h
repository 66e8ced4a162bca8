#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "omcore/platform/Export.h"
#include "omcore/platform/PropertyList.h"

namespace omcore {

/// A small persistent store of settings: typed values under string keys, kept in a binary
/// property list file.
///
/// Every change is written through at once, atomically (temporary file, flush, rename), so a crash
/// never leaves a half-written file and nothing set before the crash is lost. A missing or
/// unreadable file reads as empty and is left as it is until the next change replaces it. A damaged
/// file (one that does not read as a property list holding a dictionary) reads as empty too; it is
/// renamed to "<name>.damaged" when it is first read, with a warning to the diagnostics, so that
/// it is met once and not at every start. Reading writes nothing else.
/// Concurrent changes from several threads are all kept; writes that pile up are merged.
///
/// `standard()` keeps its file at `<documents>/Preferences/<bundle id>.plist` and follows the
/// documents folder of `FileLocations`: when the host (or a test) moves that folder, the next call
/// reads the file in the new place. A named store uses the file it is given.
///
/// All members are safe to call from any thread.
class OMCORE_API UserDefaults {
 public:
  static UserDefaults& standard();

  /// A store kept in `file`; its folder is created on the first write.
  explicit UserDefaults(std::filesystem::path file);
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  /// The file this store reads and writes now.
  std::filesystem::path filePath() const;

  void set(std::string_view key, PropertyValue value);
  void removeObject(std::string_view key);

  /// The stored value as it is.
  std::optional<PropertyValue> object(std::string_view key) const;

  /// true for a true boolean, a non-zero number, or a string "true"/"yes" (any case) or a non-zero
  /// integer text; false otherwise, and when the key is missing.
  bool boolForKey(std::string_view key) const;
  /// An integer; a real is truncated toward zero (and clamped); a boolean is 0 or 1; a string is
  /// read as a whole integer, else as a whole decimal number; 0 otherwise.
  std::int64_t integerForKey(std::string_view key) const;
  /// A real; an integer or boolean converted; a string read as a whole decimal number; 0 otherwise.
  double doubleForKey(std::string_view key) const;
  /// A string; a number is given as its decimal text; nothing for other kinds or a missing key.
  std::optional<std::string> stringForKey(std::string_view key) const;
  /// Bytes; nothing for other kinds or a missing key.
  std::optional<Data> dataForKey(std::string_view key) const;
  std::optional<PropertyValue::Array> arrayForKey(std::string_view key) const;
  std::optional<PropertyValue::Dictionary> dictionaryForKey(std::string_view key) const;

  /// Every stored value.
  PropertyValue::Dictionary dictionaryRepresentation() const;

  /// Writes any change that is not on disk yet (a write that failed before is tried again).
  /// Returns false when the file could not be written; see `lastWriteError`.
  bool synchronize();
  std::optional<PropertyListError> lastWriteError() const;

 private:
  struct FollowFileLocations {};
  explicit UserDefaults(FollowFileLocations);

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace omcore
