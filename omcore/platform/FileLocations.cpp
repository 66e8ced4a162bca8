#include "omcore/platform/FileLocations.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/utf8.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

#include "omcore/platform/Bundle.h"
#include "omcore/platform/SettingError.h"

namespace omcore {

namespace {

struct Overrides {
  std::mutex mutex;
  std::optional<std::filesystem::path> documents;
  std::optional<std::filesystem::path> caches;
};

Overrides& overrides() {
  static Overrides instance;
  return instance;
}

// An XDG base-directory variable counts only when it holds an absolute path.
std::optional<std::filesystem::path> absoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::filesystem::path homeDirectory() {
  if (auto home = absoluteFromEnvironment("HOME")) return *home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  std::error_code ignored;
  auto temp = std::filesystem::temp_directory_path(ignored);
  if (temp.empty()) temp = "/tmp";
  return temp / ("omcore-" + std::to_string(::geteuid()));
}

std::string bundleFolderName() { return safeFileName(Bundle::main().bundleIdentifier()); }

void createDirectories(const std::filesystem::path& path) { createPrivateDirectories(path); }

}  // namespace

void createPrivateDirectories(const std::filesystem::path& path) {
  std::error_code error;
  if (path.empty() || std::filesystem::is_directory(path, error)) return;
  std::filesystem::path partial;
  for (const auto& component : path) {
    partial /= component;
    if (partial == partial.root_path()) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return;  // later use reports the error
  }
}

std::filesystem::path FileLocations::defaultDocumentsDirectory() {
  auto base = absoluteFromEnvironment("XDG_DATA_HOME").value_or(homeDirectory() / ".local" / "share");
  return base / bundleFolderName() / "Documents";
}

std::filesystem::path FileLocations::defaultCachesDirectory() {
  auto base = absoluteFromEnvironment("XDG_CACHE_HOME").value_or(homeDirectory() / ".cache");
  return base / bundleFolderName();
}

std::filesystem::path FileLocations::documentsDirectory() {
  std::optional<std::filesystem::path> chosen;
  {
    std::lock_guard lock(overrides().mutex);
    chosen = overrides().documents;
  }
  auto path = chosen ? *chosen : defaultDocumentsDirectory();
  createDirectories(path);
  return path;
}

std::filesystem::path FileLocations::cachesDirectory() {
  std::optional<std::filesystem::path> chosen;
  {
    std::lock_guard lock(overrides().mutex);
    chosen = overrides().caches;
  }
  auto path = chosen ? *chosen : defaultCachesDirectory();
  createDirectories(path);
  return path;
}

// A folder that fails the check is still the setting: falling back to another folder would put the
// user's data where the host did not choose. The uses fail as they would have; the host has been
// told why at the setter.
std::optional<Error> FileLocations::setDocumentsDirectory(std::filesystem::path path) {
  auto problem = detail::reportUnusableSetting(detail::checkDataFolder(path, "documents folder"));
  std::lock_guard lock(overrides().mutex);
  overrides().documents = std::move(path);
  return problem;
}

std::optional<Error> FileLocations::setCachesDirectory(std::filesystem::path path) {
  auto problem = detail::reportUnusableSetting(detail::checkDataFolder(path, "caches folder"));
  std::lock_guard lock(overrides().mutex);
  overrides().caches = std::move(path);
  return problem;
}

std::optional<Error> FileLocations::setRoot(const std::filesystem::path& root) {
  auto problem = detail::reportUnusableSetting(detail::checkDataFolder(root / "Documents", "documents folder"));
  if (!problem) problem = detail::reportUnusableSetting(detail::checkDataFolder(root / "Caches", "caches folder"));
  std::lock_guard lock(overrides().mutex);
  overrides().documents = root / "Documents";
  overrides().caches = root / "Caches";
  return problem;
}

void FileLocations::resetToDefaults() {
  std::lock_guard lock(overrides().mutex);
  overrides().documents.reset();
  overrides().caches.reset();
}

// ---------------------------------------------------------------------------------------------
// safeFileName

namespace {

// Keeps at most `limit` bytes of `text` without cutting a UTF-8 sequence (the text is valid UTF-8).
std::string_view prefixOnCharacterBoundary(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string safeFileName(std::string_view name) {
  // The last non-empty component after either kind of separator.
  std::string_view base = name;
  while (!base.empty() && (base.back() == '/' || base.back() == '\\')) base.remove_suffix(1);
  if (auto separator = base.find_last_of("/\\"); separator != std::string_view::npos) {
    base = base.substr(separator + 1);
  }

  // Valid characters only; no NUL, C0 or C1 controls, DEL, or line/paragraph separators.
  std::string cleaned;
  cleaned.reserve(base.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(base.data());
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(base.size(), 1 << 20));
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) continue;  // c < 0: invalid
    cleaned.append(base.data() + start, static_cast<std::size_t>(i - start));
  }

  // No leading dots, and no runs of dots anywhere, so "." and ".." cannot remain.
  std::string result;
  result.reserve(cleaned.size());
  for (char c : cleaned) {
    if (c == '.' && (result.empty() || result.back() == '.')) continue;
    result += c;
  }

  if (result.size() > maximumSafeFileNameLength) {
    std::string_view whole(result);
    std::string_view extension;
    if (auto dot = whole.rfind('.'); dot != std::string_view::npos && whole.size() - dot <= 16) {
      extension = whole.substr(dot);
    }
    std::string_view stem = whole.substr(0, whole.size() - extension.size());
    stem = prefixOnCharacterBoundary(stem, maximumSafeFileNameLength - extension.size());
    if (!extension.empty()) {
      while (!stem.empty() && stem.back() == '.') stem.remove_suffix(1);  // would make ".." with the extension
    }
    result = std::string(stem) + std::string(extension);
  }

  if (result.empty()) return "_";
  return result;
}

// ---------------------------------------------------------------------------------------------
// atomicWrite

std::string errorDescription(const FileError& error) {
  return error.operation + " " + error.path + ": " + std::strerror(error.code);
}

namespace {

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

namespace {

std::optional<FileError> writeThroughTemporaryFile(const std::filesystem::path& path, const Data& contents,
                                                   bool replace) {
  const std::string target = path.string();
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  if (path.filename().empty()) return FileError{EISDIR, "open", target};

  // The temporary file lives in the same folder, so the rename cannot cross file systems.
  std::string pattern = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
  std::vector<char> temporary(pattern.begin(), pattern.end());
  temporary.push_back('\0');
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return FileError{errno, "create temporary file for", target};

  auto fail = [&](const char* operation) {
    FileError error{errno, operation, target};
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.data());
    return error;
  };

  // Owner only, whatever held the name before: the files written here hold the user's data, and
  // the mode of a file (or of a link's target) at that name says nothing about the new contents.
  if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) return fail("chmod");
  if (!writeAll(fd, contents.data(), contents.size())) return fail("write");
  if (::fsync(fd) != 0) return fail("fsync");
  const int closing = fd;
  fd = -1;
  if (::close(closing) != 0) return fail("close");
  if (replace) {
    if (::rename(temporary.data(), target.c_str()) != 0) return fail("rename");
  } else {
    // link() refuses an existing name, so a file of that name is never replaced.
    if (::link(temporary.data(), target.c_str()) != 0) return fail("link");
    ::unlink(temporary.data());
  }

  // Make the rename itself durable. The new file is in place by now, so a failure here is not
  // reported as a failed write: the old contents are already gone.
  int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return std::nullopt;
}

}  // namespace

std::optional<FileError> atomicWrite(const std::filesystem::path& path, const Data& contents) {
  return writeThroughTemporaryFile(path, contents, true);
}

std::optional<FileError> atomicCreate(const std::filesystem::path& path, const Data& contents) {
  return writeThroughTemporaryFile(path, contents, false);
}

}  // namespace omcore
