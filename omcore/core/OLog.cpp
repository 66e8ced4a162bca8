/*
 * Builds UTF-8 log entries and keeps them in a list that is mirrored to one text file. A message
 * passes through `entry`, which prefixes the separator and time, then `store` queues it, and
 * `append` adds it to the list and rewrites the file. The list and path live in a shared `State`
 * that is touched only on its serial queue, so the methods need no lock. The file is read lazily,
 * at most once per log, by splitting its text at the separator that begins each built entry.
 */
#include "omcore/core/OLog.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/platform/PercentEncoding.h"

namespace omcore {

std::string exported::floatingPointDescription(double value) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // The shortest form of a double fits easily in 64 characters, so this fallback is only a
  // precaution.
  if (error != std::errc()) return std::to_string(value);
  std::string text(buffer, end);
  // 2.0 arrives as "2" and becomes "2.0", while "0.5" and "1e+100" already hold a '.' or an 'e'
  // and stay as they are.
  if (text.find_first_of(".eEin") == std::string::npos) text += ".0";  // not for "inf" and "nan"
  return text;
}

namespace detail {

std::string validUTF8(std::string_view text) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string result;
  result.reserve(text.size());
  // Plain `char` may be signed, in which case bytes from 0x80 up would compare as negative
  // numbers; the cast keeps the range checks right.
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
      result.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // The length of the sequence and the range its second byte must fall in (no overlong forms,
    // no surrogates, nothing above U+10FFFF).
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    // Stray continuation bytes (0x80 to 0xBF) and the leads 0xC0, 0xC1 and 0xF5 to 0xFF match no
    // branch above, so each is replaced singly.
    if (length == 0) {
      result += replacement;
      ++i;
      continue;
    }
    // Take the longest well-formed start of the sequence; an incomplete one becomes one U+FFFD.
    std::size_t taken = 1;
    // For E2 82 41, the byte 82 is accepted and 41 stops the loop with `taken` at 2: one U+FFFD is
    // written and 'A' is then read as a character of its own.
    while (taken < length && i + taken < text.size()) {
      const unsigned char next = byte(i + taken);
      const unsigned char lo = taken == 1 ? low : 0x80;
      const unsigned char hi = taken == 1 ? high : 0xBF;
      if (next < lo || next > hi) break;
      ++taken;
    }
    if (taken == length) {
      result.append(text.substr(i, length));
    } else {
      result += replacement;
    }
    i += taken;
  }
  return result;
}

std::vector<std::string> splitLogEntries(std::string_view text, std::string_view separator) {
  std::vector<std::string> entries;
  // An empty separator would be found at `start` again and again, and the loop below would never
  // advance.
  if (separator.empty()) {
    if (!text.empty()) entries.emplace_back(text);
    return entries;
  }
  std::size_t start = 0;
  std::size_t found = text.find(separator);
  if (found == std::string_view::npos) {
    if (!text.empty()) entries.emplace_back(text);
    return entries;
  }
  if (found > 0) entries.emplace_back(text.substr(0, found));
  start = found;
  while (start < text.size()) {
    // The search starts past the separator at `start`, so `next` is always greater than `start`.
    // With separator "S", "xSaSb" gives "x", "Sa" and "Sb".
    std::size_t next = text.find(separator, start + separator.size());
    if (next == std::string_view::npos) next = text.size();
    entries.emplace_back(text.substr(start, next - start));
    start = next;
  }
  return entries;
}

}  // namespace detail

namespace {

constexpr std::string_view fileName = "logs.txt";

std::vector<std::string> readEntries(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad() || !detail::isValidUTF8(text)) return {};
  auto entries = detail::splitLogEntries(text, OLog::separator);
  // Keeps the newest entries: of 25, the first 5 go. Without the size check, the subtraction could
  // point before the beginning.
  if (entries.size() > OLog::maximumEntries) {
    entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(OLog::maximumEntries));
  }
  return entries;
}

}  // namespace

struct OLog::State {
  DispatchQueue queue = DispatchQueue::serial("omcore.olog");
  // Touched only on `queue`.
  std::optional<std::vector<std::string>> logs;
  std::optional<std::filesystem::path> pathURL;

  const std::filesystem::path& path() {
    if (!pathURL) pathURL = FileLocations::documentsDirectory() / fileName;
    return *pathURL;
  }

  // The path in force at the first call decides which file is loaded; a later path change does not
  // reload.
  std::vector<std::string>& entries() {
    if (!logs) logs = readEntries(path());
    return *logs;
  }

  void append(std::string entry) {
    auto& list = entries();
    list.push_back(std::move(entry));
    if (list.size() > maximumEntries) list.erase(list.begin());
    Data data;
    // Entries are joined with nothing between them, because the separator each one starts with is
    // what marks the boundary on reading.
    for (const auto& item : list) data.insert(data.end(), item.begin(), item.end());
    // A failed write leaves the old file whole; the entry stays in the list for the next write.
    (void)atomicWrite(path(), data);
  }

  void clear() {
    // Leaves the list set but empty, so the old entries are not read back even if the write below
    // fails.
    logs.emplace();
    std::error_code error;
    // A missing file stays missing: there is nothing to empty.
    if (std::filesystem::exists(path(), error)) (void)atomicWrite(path(), Data{});
  }
};

std::shared_ptr<OLog> OLog::shared() {
  // Never destroyed: stores may still be queued while the process winds down.
  static auto* const instance = new std::shared_ptr<OLog>(std::make_shared<OLog>());
  return *instance;
}

OLog::OLog() : state_(std::make_shared<State>()) {}

OLog::~OLog() = default;

std::vector<std::string> OLog::logs() const {
  // The copied pointer is captured by the queued work, which therefore never depends on `this`.
  auto state = state_;
  return state->queue.sync([state] { return state->entries(); });
}

void OLog::setLogs(std::vector<std::string> logs) {
  auto state = state_;
  // Capturing `logs` by reference works only because `sync` waits for the lambda to finish. If
  // this runs before the first read, the file's own entries are never loaded.
  state->queue.sync([state, &logs] { state->logs = std::move(logs); });
}

std::filesystem::path OLog::pathURL() const {
  auto state = state_;
  return state->queue.sync([state] { return state->path(); });
}

void OLog::setPathURL(std::filesystem::path path) {
  auto state = state_;
  state->queue.sync([state, &path] { state->pathURL = std::move(path); });
}

void OLog::store(std::string log) {
  auto state = state_;
  // The call returns before the work runs, so the text is moved into the lambda, and `mutable`
  // lets it be moved out again.
  state->queue.async([state, log = std::move(log)]() mutable { state->append(std::move(log)); });
}

void OLog::clearLogs() {
  auto state = state_;
  state->queue.sync([state] { state->clear(); });
}

void OLog::logRequestAndResponse(const URLRequest& urlRequest, const std::optional<Data>& responseData,
                                 const std::optional<HTTPURLResponse>& urlResponse,
                                 const std::optional<Error>& error, const Date& requestTime,
                                 const Date& responseTime) {
  (void)urlRequest;
  (void)responseData;
  (void)urlResponse;
  (void)error;
  (void)requestTime;
  (void)responseTime;
}

std::string OLog::entry(std::string_view message, const Date& time) {
  std::string text(separator);
  text += " : ";
  text += time.gmtTime();
  text += '\n';
  // `readEntries` discards the whole file if any of it is ill-formed, so one bad byte left in a
  // message would cost every entry at the next load.
  text += detail::validUTF8(message);
  text += '\n';
  return text;
}

}  // namespace omcore
