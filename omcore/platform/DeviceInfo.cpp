/*
 * Answers questions about the device with the host's own value where one is set, and otherwise
 * with what the system reports. Host values live in one process-wide `DeviceSettings` behind its
 * mutex. System name, version and model are detected together on first need and kept, while the
 * host name is asked for on each call that has no host value. The string getters let go of the
 * mutex before detection, so file reads never block other threads that only need the settings.
 */
#include "omcore/platform/DeviceInfo.h"
#include "omcore/platform/internal/OSRelease.h"

#include <limits.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <sstream>

namespace omcore {

std::string_view rawValue(UserInterfaceIdiom idiom) {
  switch (idiom) {
    case UserInterfaceIdiom::unspecified: return "unspecified";
    case UserInterfaceIdiom::phone: return "phone";
    case UserInterfaceIdiom::pad: return "pad";
    case UserInterfaceIdiom::tv: return "tv";
    case UserInterfaceIdiom::car: return "car";
    case UserInterfaceIdiom::desktop: return "desktop";
  }
  // Reached only for a number that is no enumerator, which a cast can produce.
  return "unspecified";
}

// Searches through `rawValue`, so both directions share one table. The match is exact, and a new
// idiom must be added to this list too.
std::optional<UserInterfaceIdiom> userInterfaceIdiomFromRawValue(std::string_view text) {
  for (auto idiom : {UserInterfaceIdiom::unspecified, UserInterfaceIdiom::phone, UserInterfaceIdiom::pad,
                     UserInterfaceIdiom::tv, UserInterfaceIdiom::car, UserInterfaceIdiom::desktop}) {
    if (rawValue(idiom) == text) return idiom;
  }
  return std::nullopt;
}

namespace detail {

// Reads `KEY=value` lines and skips malformed ones instead of failing. When a key repeats, the
// last valid line wins.
std::map<std::string, std::string> parseOSRelease(std::string_view text) {
  std::map<std::string, std::string> variables;
  while (!text.empty()) {
    auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    // Moves on before any `continue` below, so each pass makes progress. The last line may lack a
    // newline; without the `npos` check, `npos + 1` would wrap to 0 and the loop would never end.
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);

    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    auto equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    std::string key(line.substr(0, equals));
    if (key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) continue;
    std::string_view raw = line.substr(equals + 1);

    std::string value;
    bool valid = true;
    if (!raw.empty() && (raw.front() == '"' || raw.front() == '\'')) {
      const char quote = raw.front();
      // The size check stops a lone quote from serving as both opening and closing one. Text after
      // the closing quote also drops the line.
      if (raw.size() < 2 || raw.back() != quote) continue;
      raw = raw.substr(1, raw.size() - 2);
      for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        // Only double quotes know escapes: the backslash goes and the next character is kept as it
        // is, so `\$` gives `$` and `\n` gives `n`.
        if (quote == '"' && c == '\\') {
          // A backslash in last place means the quote stripped above was itself escaped, so the
          // value was never closed and is dropped.
          if (i + 1 >= raw.size()) {
            valid = false;
            break;
          }
          value += raw[++i];
        } else {
          value += c;
        }
      }
    } else {
      value = std::string(raw);
    }
    if (valid) variables[std::move(key)] = std::move(value);
  }
  return variables;
}

}  // namespace detail

namespace {

// An unset optional means "use the detected value"; an empty string is still a host value and
// wins.
struct DeviceSettings {
  std::mutex mutex;
  std::optional<std::string> systemName;
  std::optional<std::string> systemVersion;
  std::optional<std::string> model;
  std::optional<std::string> name;
  UserInterfaceIdiom idiom = UserInterfaceIdiom::phone;
};

// Never destroyed, so threads still running at process exit can lock the mutex.
DeviceSettings& deviceSettings() {
  static DeviceSettings* instance = new DeviceSettings();
  return *instance;
}

// Returns at most the first 64 KiB. A shorter file makes `read` set the fail bit, so `gcount`
// tells how much arrived. An empty file gives an empty string, not nothing.
std::optional<std::string> readSmallFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text;
  text.resize(64 * 1024);
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  return text;
}

std::string trimmed(std::string text) {
  auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  while (!text.empty() && isSpace(text.back())) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && isSpace(text[start])) ++start;
  return text.substr(start);
}

// What the system says about itself does not change while the process runs: read it once.
struct Detected {
  std::string systemName;
  std::string systemVersion;
  std::string model;
};

// The static is initialised once; threads that arrive meanwhile wait for it.
const Detected& detected() {
  static const Detected value = [] {
    Detected d;
    utsname names{};
    const bool haveUname = ::uname(&names) == 0;
    std::map<std::string, std::string> release;
    // The second file is read only when the first cannot be opened, not when it merely lacks a
    // variable.
    if (auto text = readSmallFile("/etc/os-release")) {
      release = detail::parseOSRelease(*text);
    } else if (auto fallback = readSmallFile("/usr/lib/os-release")) {
      release = detail::parseOSRelease(*fallback);
    }
    // An empty variable counts as missing, so `NAME=` falls back to uname.
    auto pick = [&](const char* key, const char* fallback) -> std::string {
      if (auto it = release.find(key); it != release.end() && !it->second.empty()) return it->second;
      return haveUname ? std::string(fallback) : std::string();
    };
    d.systemName = pick("NAME", names.sysname);
    d.systemVersion = pick("VERSION_ID", names.release);
    // The content is trimmed first, so a product name of mere whitespace falls through to uname's
    // machine.
    if (auto product = readSmallFile("/sys/devices/virtual/dmi/id/product_name"); product && !trimmed(*product).empty()) {
      d.model = trimmed(*product);
    } else if (haveUname) {
      d.model = names.machine;
    }
    if (d.systemName.empty()) d.systemName = "Linux";
    return d;
  }();
  return value;
}

std::string hostName() {
  // Zeroed and one byte longer than the size passed on, so the name is terminated even if it was
  // cut off.
  char buffer[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return "localhost";
  return buffer;
}

}  // namespace

std::string DeviceInfo::systemName() {
  {
    // The value is copied out under the lock, since a setter may replace it right after.
    std::lock_guard lock(deviceSettings().mutex);
    if (deviceSettings().systemName) return *deviceSettings().systemName;
  }
  return detected().systemName;
}

std::string DeviceInfo::systemVersion() {
  {
    std::lock_guard lock(deviceSettings().mutex);
    if (deviceSettings().systemVersion) return *deviceSettings().systemVersion;
  }
  return detected().systemVersion;
}

std::string DeviceInfo::model() {
  {
    std::lock_guard lock(deviceSettings().mutex);
    if (deviceSettings().model) return *deviceSettings().model;
  }
  return detected().model;
}

std::string DeviceInfo::name() {
  {
    std::lock_guard lock(deviceSettings().mutex);
    if (deviceSettings().name) return *deviceSettings().name;
  }
  return hostName();
}

UserInterfaceIdiom DeviceInfo::userInterfaceIdiom() {
  std::lock_guard lock(deviceSettings().mutex);
  return deviceSettings().idiom;
}

void DeviceInfo::setSystemName(std::optional<std::string> value) {
  std::lock_guard lock(deviceSettings().mutex);
  deviceSettings().systemName = std::move(value);
}

void DeviceInfo::setSystemVersion(std::optional<std::string> value) {
  std::lock_guard lock(deviceSettings().mutex);
  deviceSettings().systemVersion = std::move(value);
}

void DeviceInfo::setModel(std::optional<std::string> value) {
  std::lock_guard lock(deviceSettings().mutex);
  deviceSettings().model = std::move(value);
}

void DeviceInfo::setName(std::optional<std::string> value) {
  std::lock_guard lock(deviceSettings().mutex);
  deviceSettings().name = std::move(value);
}

void DeviceInfo::setUserInterfaceIdiom(UserInterfaceIdiom idiom) {
  std::lock_guard lock(deviceSettings().mutex);
  deviceSettings().idiom = idiom;
}

void DeviceInfo::resetToDefaults() {
  std::lock_guard lock(deviceSettings().mutex);
  // One lock covers all five fields, so no setter can slip in between. Detected values are kept
  // elsewhere and are not read again.
  auto& s = deviceSettings();
  s.systemName.reset();
  s.systemVersion.reset();
  s.model.reset();
  s.name.reset();
  s.idiom = UserInterfaceIdiom::phone;
}

}  // namespace omcore
