/*
 * Keeps settings in memory as one dictionary, loaded on first use and rewritten whole to a
 * property list file after a change. Each getter works out the current path, takes the mutex,
 * loads if the path is new, and copies its answer out. A change does the same, raises a generation
 * counter, releases the mutex and then calls persist, which writes a snapshot and records the
 * generation that reached the disk. Comparing the two counters tells whether anything is still
 * unwritten, which is how waiting writers are merged and failed writes tried again.
 */
#include "omcore/platform/UserDefaults.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <system_error>

#include "omcore/platform/Bundle.h"
#include "omcore/platform/Diagnostics.h"
#include "omcore/platform/FileLocations.h"

namespace omcore {

// The two locks have a fixed order: persist takes `writeMutex` first and `mutex` inside it. Taking
// `writeMutex` while holding `mutex` could deadlock.
struct UserDefaults::State {
  // The standard store finds its file through FileLocations on every call.
  bool followsFileLocations = false;

  // Held while a file is loaded and while values are read or changed, but not while the file is
  // written, so a slow write does not hold up getters.
  mutable std::mutex mutex;
  std::filesystem::path path;  // the file `values` belong to
  bool loaded = false;
  PropertyValue::Dictionary values;
  std::uint64_t generation = 0;         // bumped by every change
  std::uint64_t writtenGeneration = 0;  // the last generation known to be on disk
  std::optional<PropertyListError> lastWriteError;

  // Serialises writers; a writer that finds its change already written by another returns early.
  std::mutex writeMutex;

  // For the standard store the answer may differ from `path`, which still names the file last
  // loaded; loadLocked compares the two to notice a move.
  std::filesystem::path currentPath() const {
    if (!followsFileLocations) return path;
    return FileLocations::documentsDirectory() / "Preferences" /
           (safeFileName(Bundle::main().bundleIdentifier()) + ".plist");
  }

  // With `mutex` held: make `values` those of `file`, reading it when needed. A missing or
  // unreadable file reads as empty and is left alone. A damaged one reads as empty too and is set
  // aside at once (see setAside), so that the next start reads empty settings instead of meeting
  // the damage again; nothing else is written before the first change.
  void loadLocked(const std::filesystem::path& file) {
    // Once loaded, a file is not read again while the path stays the same, so changes made to it
    // by another instance or process are not seen here.
    if (loaded && file == path) return;
    path = file;
    loaded = true;
    values.clear();
    // Equal counters mean there is nothing to write, so loading alone never leads persist to write
    // a file.
    generation = writtenGeneration = 0;
    lastWriteError.reset();
    auto result = readPropertyList(file);
    if (auto* value = std::get_if<PropertyValue>(&result)) {
      if (auto* dictionary = value->getIf<PropertyValue::Dictionary>()) {
        values = std::move(*dictionary);
      } else {
        // A readable property list with another top-level value, such as a lone string, also
        // counts as damaged.
        setAside(file, "it holds no dictionary");
      }
    } else if (const auto& error = std::get<PropertyListError>(result);
               error.code != PropertyListError::Code::fileNotFound && error.code != PropertyListError::Code::readFailed) {
      setAside(file, errorDescription(error));
    }
  }

  // Appends to the whole name, so prefs.plist becomes prefs.plist.damaged in the same folder and
  // the rename stays within one directory.
  static std::filesystem::path asideName(const std::filesystem::path& file) {
    std::filesystem::path aside = file;
    aside += ".damaged";
    return aside;
  }

  // Keeps a damaged file's bytes for whoever investigates (replacing an older one) and says so.
  static void setAside(const std::filesystem::path& file, const std::string& why) {
    std::error_code failed;
    // The error_code form reports failure without throwing, so a failed rename only changes the
    // warning and loading goes on with empty values.
    std::filesystem::rename(file, asideName(file), failed);
    std::string message = "the settings file " + file.string() + " is damaged (" + why + "); starting with empty settings, ";
    if (failed) {
      message += "and the file could not be set aside: " + failed.message();
    } else {
      message += "the file is set aside as " + asideName(file).filename().string();
    }
    detail::warn("settings", message);
  }

  // Runs `reader` with `mutex` held. The plain `auto` return type makes the result a value, but a
  // pointer into `values` must not be returned, as it could dangle once the lock is gone.
  template <class F>
  auto read(F&& reader) {
    auto file = currentPath();
    std::lock_guard lock(mutex);
    loadLocked(file);
    return reader(values);
  }

  // Writes the latest state, not just the caller's change. Say one thread is writing generation 1
  // while two others raise it to 3 and wait: the next writer saves generation 3, and the last
  // finds both counters at 3 and returns without writing.
  bool persist() {
    std::lock_guard writing(writeMutex);
    PropertyValue::Dictionary snapshot;
    std::uint64_t snapshotGeneration = 0;
    std::filesystem::path file;
    {
      std::lock_guard lock(mutex);
      if (generation == writtenGeneration) return !lastWriteError.has_value();
      // The copy lets the file be written after `mutex` is released, while other threads go on
      // changing `values`.
      snapshot = values;
      snapshotGeneration = generation;
      file = path;
    }
    createPrivateDirectories(file.parent_path());  // a failure shows in the write
    auto error = writePropertyList(file, PropertyValue(std::move(snapshot)), PropertyListFormat::binary);
    std::lock_guard lock(mutex);
    // The store may have moved to another file during the write. The counters then belong to that
    // file, so this outcome is only returned, not recorded.
    if (file == path) {
      // Records the snapshot's generation, not the current one: if 4 was written while a change
      // made it 5, the counters still differ and 5 remains to be written. After a failure the
      // counter stays behind, so the next persist tries again.
      if (!error) writtenGeneration = std::max(writtenGeneration, snapshotGeneration);
      lastWriteError = error;
    }
    return !error.has_value();
  }
};

UserDefaults& UserDefaults::standard() {
  // Never destroyed, so code running during exit can still use it.
  static UserDefaults* instance = new UserDefaults(FollowFileLocations{});
  return *instance;
}

// Only notes the path; the file is first read by a later call that needs the values.
UserDefaults::UserDefaults(std::filesystem::path file) : state_(std::make_unique<State>()) {
  state_->path = std::move(file);
}

UserDefaults::UserDefaults(FollowFileLocations) : state_(std::make_unique<State>()) {
  state_->followsFileLocations = true;
}

// Defined here because unique_ptr needs the complete State to delete it. Nothing is written at
// this point, as each change has already gone through persist.
UserDefaults::~UserDefaults() = default;

std::filesystem::path UserDefaults::filePath() const { return state_->currentPath(); }

void UserDefaults::set(std::string_view key, PropertyValue value) {
  auto file = state_->currentPath();
  {
    std::lock_guard lock(state_->mutex);
    state_->loadLocked(file);
    auto it = state_->values.find(key);
    // An equal value is skipped only when the disk is up to date. After a failed write, setting
    // the same value again counts as a change and so retries the write.
    if (it != state_->values.end() && it->second == value && state_->generation == state_->writtenGeneration) return;
    state_->values.insert_or_assign(std::string(key), std::move(value));
    ++state_->generation;
  }
  // Called after the block has released `mutex`, because persist locks it again and std::mutex is
  // not recursive. The result is dropped; a failure stays readable through lastWriteError.
  state_->persist();
}

void UserDefaults::removeObject(std::string_view key) {
  auto file = state_->currentPath();
  {
    std::lock_guard lock(state_->mutex);
    state_->loadLocked(file);
    auto it = state_->values.find(key);
    // An absent key is no change, so this neither writes nor retries an earlier failed write.
    if (it == state_->values.end()) return;
    state_->values.erase(it);
    ++state_->generation;
  }
  state_->persist();
}

std::optional<PropertyValue> UserDefaults::object(std::string_view key) const {
  return state_->read([&](const PropertyValue::Dictionary& values) -> std::optional<PropertyValue> {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
  });
}

namespace {

// The whole text must be the number: "12" gives 12, while "3.9" stops at the point and gives
// nothing. Empty text, a leading space or plus sign, and values outside 64 bits give nothing too.
std::optional<std::int64_t> wholeInteger(std::string_view text) {
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> wholeDecimal(std::string_view text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Converting a double that does not fit is undefined behaviour, so NaN and both ends are handled
// before the cast. The cast drops the fraction: -2.75 becomes -2.
std::int64_t truncatedToInteger(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exactly representable; anything at or above it does not fit.
  constexpr double limit = 9223372036854775808.0;
  if (value >= limit) return std::numeric_limits<std::int64_t>::max();
  // The comparison is strict because -2^63 itself fits.
  if (value < -limit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// Folds only A to Z, whatever the locale. Passing both end iterators makes texts of different
// lengths unequal.
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// The pointer leads into `values`, so it may be used only inside a `read` callback, while the lock
// is held.
const PropertyValue* findIn(const PropertyValue::Dictionary& values, std::string_view key) {
  auto it = values.find(key);
  return it == values.end() ? nullptr : &it->second;
}

}  // namespace

bool UserDefaults::boolForKey(std::string_view key) const {
  return state_->read([&](const PropertyValue::Dictionary& values) {
    const PropertyValue* value = findIn(values, key);
    if (value == nullptr) return false;
    if (auto* b = value->getIf<bool>()) return *b;
    if (auto* i = value->getIf<std::int64_t>()) return *i != 0;
    // NaN compares unequal to zero, so without the second test it would read as true.
    if (auto* d = value->getIf<double>()) return *d != 0 && !std::isnan(*d);
    if (auto* s = value->getIf<std::string>()) {
      if (equalsIgnoringASCIICase(*s, "true") || equalsIgnoringASCIICase(*s, "yes")) return true;
      auto number = wholeInteger(*s);
      return number.has_value() && *number != 0;
    }
    return false;
  });
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
  return state_->read([&](const PropertyValue::Dictionary& values) -> std::int64_t {
    const PropertyValue* value = findIn(values, key);
    if (value == nullptr) return 0;
    if (auto* i = value->getIf<std::int64_t>()) return *i;
    if (auto* d = value->getIf<double>()) return truncatedToInteger(*d);
    if (auto* b = value->getIf<bool>()) return *b ? 1 : 0;
    if (auto* s = value->getIf<std::string>()) {
      if (auto number = wholeInteger(*s)) return *number;
      // Reached for fractions and for integers too large for 64 bits: "3.9" gives 3, and
      // "10000000000000000000" is read as a double and clamped to the largest integer.
      if (auto number = wholeDecimal(*s)) return truncatedToInteger(*number);
    }
    return 0;
  });
}

double UserDefaults::doubleForKey(std::string_view key) const {
  return state_->read([&](const PropertyValue::Dictionary& values) -> double {
    const PropertyValue* value = findIn(values, key);
    if (value == nullptr) return 0;
    if (auto* d = value->getIf<double>()) return *d;
    if (auto* i = value->getIf<std::int64_t>()) return static_cast<double>(*i);
    if (auto* b = value->getIf<bool>()) return *b ? 1 : 0;
    if (auto* s = value->getIf<std::string>()) return wholeDecimal(*s).value_or(0);
    return 0;
  });
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
  return state_->read([&](const PropertyValue::Dictionary& values) -> std::optional<std::string> {
    const PropertyValue* value = findIn(values, key);
    if (value == nullptr) return std::nullopt;
    if (auto* s = value->getIf<std::string>()) return *s;
    if (auto* i = value->getIf<std::int64_t>()) return std::to_string(*i);
    if (auto* d = value->getIf<double>()) {
      char buffer[64];
      // Gives the shortest text that reads back as the same double, such as "0.1" or "1e+300",
      // which fits well within the buffer. No terminator is written, so the string is built up to
      // `end`.
      auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *d);
      if (error != std::errc()) return std::nullopt;
      return std::string(buffer, end);
    }
    return std::nullopt;
  });
}

std::optional<Data> UserDefaults::dataForKey(std::string_view key) const {
  return state_->read([&](const PropertyValue::Dictionary& values) -> std::optional<Data> {
    const PropertyValue* value = findIn(values, key);
    if (value == nullptr) return std::nullopt;
    if (auto* data = value->getIf<Data>()) return *data;
    return std::nullopt;
  });
}

std::optional<PropertyValue::Array> UserDefaults::arrayForKey(std::string_view key) const {
  return state_->read([&](const PropertyValue::Dictionary& values) -> std::optional<PropertyValue::Array> {
    const PropertyValue* value = findIn(values, key);
    if (value == nullptr) return std::nullopt;
    if (auto* array = value->getIf<PropertyValue::Array>()) return *array;
    return std::nullopt;
  });
}

std::optional<PropertyValue::Dictionary> UserDefaults::dictionaryForKey(std::string_view key) const {
  return state_->read([&](const PropertyValue::Dictionary& values) -> std::optional<PropertyValue::Dictionary> {
    const PropertyValue* value = findIn(values, key);
    if (value == nullptr) return std::nullopt;
    if (auto* dictionary = value->getIf<PropertyValue::Dictionary>()) return *dictionary;
    return std::nullopt;
  });
}

PropertyValue::Dictionary UserDefaults::dictionaryRepresentation() const {
  return state_->read([](const PropertyValue::Dictionary& values) { return values; });
}

bool UserDefaults::synchronize() {
  auto file = state_->currentPath();
  {
    std::lock_guard lock(state_->mutex);
    // Loading first makes persist judge the file in the current place. With no changes,
    // synchronize then succeeds without creating anything.
    state_->loadLocked(file);
  }
  return state_->persist();
}

// Does not load, so after the folder moves it still reports on the previous file until another
// call loads the new one.
std::optional<PropertyListError> UserDefaults::lastWriteError() const {
  std::lock_guard lock(state_->mutex);
  return state_->lastWriteError;
}

}  // namespace omcore
