#pragma once

#include <concepts>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "omcore/core/Date.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/URLSession.h"

namespace omcore {

// Out of `detail` because inline code of the public headers calls it: exported, not for hosts.
namespace exported {
/// The shortest text that reads back as `value` ("0.1", "-3.5", "1e+100"), with ".0" added to a
/// whole number ("2.0") so it still reads as a floating-point value.
OMCORE_API std::string floatingPointDescription(double value);
}  // namespace exported

namespace detail {

/// The text a log entry shows for `value`: a text unchanged, an `Error` its description, a Boolean
/// "true" or "false", a floating-point number its shortest exact text, anything else what
/// `operator<<` writes for it.
template <class T>
std::string logDescription(const T& value) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else if constexpr (std::is_same_v<T, Error>) {
    return value.description();
  } else if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_floating_point_v<T>) {
    return exported::floatingPointDescription(static_cast<double>(value));
  } else {
    std::ostringstream stream;
    stream << value;
    return stream.str();
  }
}

/// `text` with every ill-formed UTF-8 sequence replaced by U+FFFD, so a file of entries always
/// reads back as UTF-8.
std::string validUTF8(std::string_view text);

/// Splits the text of a log file into the entries it was written from: each begins at an
/// occurrence of `separator` and keeps it; a non-empty piece before the first occurrence is an
/// entry of its own.
std::vector<std::string> splitLogEntries(std::string_view text, std::string_view separator);

}  // namespace detail

/// A short rolling log of diagnostic messages, kept in one UTF-8 text file ("logs.txt" in the
/// Documents folder by default) that the host can read, move and clear.
///
/// At most 20 entries are kept, oldest first; every new entry rewrites the whole file. An entry is,
/// byte for byte: `logIdentifier`, " : ", the time as "dd-MM-yyyy EEEE hh:mm:ss a" in GMT with the
/// locale "en" (for example "05-03-2024 Tuesday 02:15:09 PM"), "\n", the message, "\n".
///
/// Every store, clear and read runs on one serial queue of the instance, in the order called, so
/// writers on many threads lose no entry and readers see every store called before them. The file
/// is replaced through a temporary file and a rename, so it is never seen half-written.
///
/// Nothing is read or written before the first log call or the first read of `logs` or `pathURL`.
/// No operation reports a failure: a missing or unreadable file reads as no entries, and a write
/// that fails leaves the file as it was (the list in memory is updated all the same).
///
/// The library itself never logs a secret (token, password, client secret) through it.
class OMCORE_API OLog {
 public:
  /// The entry separator (43 characters): three line feeds, 34 "=", two line feeds and "TIME".
  static constexpr std::string_view separator =
      "\n\n\n==================================\n\nTIME";

  /// The process-wide instance, created on first use and kept for the life of the process.
  static std::shared_ptr<OLog> shared();

  /// A log of its own (its own file and queue); the path is read from `FileLocations` on first use.
  OLog();
  ~OLog();
  OLog(const OLog&) = delete;
  OLog& operator=(const OLog&) = delete;

  /// The entry separator of this log (`separator`).
  const std::string logIdentifier{separator};

  /// The kept entries, oldest first; read from the file the first time, then held.
  std::vector<std::string> logs() const;
  /// Replaces the kept entries without touching the file; the next store writes them with its own.
  void setLogs(std::vector<std::string> logs);

  /// The log file: Documents + "/logs.txt" unless set.
  std::filesystem::path pathURL() const;
  /// Moves every later read and write to `path`. Held entries stay held.
  void setPathURL(std::filesystem::path path);

  /// Builds one entry with the current time and the text of `value` and stores it in this log
  /// (for the shared instance, exactly what `debugLog` does).
  template <class T>
  void log(const T& value) {
    store(entry(detail::logDescription(value), Date::now()));
  }

  /// Builds one entry with the current time and the text of `value`, and stores it in the shared
  /// log. `line` is accepted and not used.
  template <class T>
  static void debugLog(const T& value, int line) {
    (void)line;
    shared()->store(entry(detail::logDescription(value), Date::now()));
  }

  /// Schedules the append of one finished entry and returns at once.
  void store(std::string log);

  /// Empties the kept list and truncates the file to length 0 (a missing file stays missing).
  /// Returns once done, after every store called before it.
  void clearLogs();

  /// A hook for the request runner's traffic. It records nothing: requests carry access tokens,
  /// and this log is readable by the host.
  static void logRequestAndResponse(const URLRequest& urlRequest, const std::optional<Data>& responseData,
                                    const std::optional<HTTPURLResponse>& urlResponse,
                                    const std::optional<Error>& error, const Date& requestTime,
                                    const Date& responseTime);

  /// One entry as it is written to the file: separator, " : ", GMT time, "\n", message, "\n".
  /// Ill-formed UTF-8 in the message is replaced by U+FFFD.
  static std::string entry(std::string_view message, const Date& time);

  /// The most entries the log keeps.
  static constexpr std::size_t maximumEntries = 20;

 private:
  // The list, the path and the queue they are used on; queued work holds it, so a log may be
  // dropped with stores still pending.
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace omcore
