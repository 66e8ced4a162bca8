/*
 * Keeps file access below a chosen folder in separate layers. `isSafeRelativePath` judges the text
 * alone, `containedPath` joins it and checks the result lexically, and neither touches the disk.
 * `checkNoSymbolicLinks` walks the components that exist, while `readFileWithoutFollowing` guards
 * just the last one, so links higher up are caught only by the walk.
 */
#include "omcore/platform/ContainedPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace omcore {

namespace fs = std::filesystem;

namespace {

bool holdsForbiddenCharacter(std::string_view text) {
  return text.find('\\') != std::string_view::npos || text.find('\0') != std::string_view::npos;
}

}  // namespace

bool isSinglePathComponent(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         !holdsForbiddenCharacter(name);
}

bool isSafeRelativePath(std::string_view path) {
  if (path.empty() || path == "." || path.front() == '/' || holdsForbiddenCharacter(path)) return false;
  std::size_t start = 0;
  // Runs until `start` passes the size: "a/.." gives "a" (0 to 1), then ".." (2 to 4), and is
  // refused.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

std::optional<fs::path> containedPath(const fs::path& root, std::string_view relative) {
  if (!isSafeRelativePath(relative)) return std::nullopt;
  const fs::path base = root.lexically_normal();
  const fs::path joined = (base / fs::path(std::string(relative))).lexically_normal();
  const fs::path inside = joined.lexically_relative(base);
  // "./" passes the text check but joins to the root itself, so `inside` is "." and it is refused.
  if (inside.empty() || *inside.begin() == "." || *inside.begin() == "..") return std::nullopt;
  return joined;
}

std::optional<FileError> checkNoSymbolicLinks(const fs::path& root, const fs::path& path) {
  const fs::path inside = path.lexically_normal().lexically_relative(root.lexically_normal());
  // Empty when one path is absolute and the other is not.
  if (inside.empty() || *inside.begin() == "..") return FileError{EINVAL, "contain", path.string()};
  fs::path partial = root.lexically_normal();
  for (const auto& component : inside) {
    if (component == ".") continue;
    partial /= component;
    // `lstat` reports on the link itself; `stat` would follow it and hide it.
    struct stat info {};
    if (::lstat(partial.c_str(), &info) != 0) {
      if (errno == ENOENT) return std::nullopt;  // nothing further exists to be a link
      return FileError{errno, "lstat", partial.string()};
    }
    if (S_ISLNK(info.st_mode)) return FileError{ELOOP, "lstat", partial.string()};
  }
  return std::nullopt;
}

std::variant<Data, FileError> readFileWithoutFollowing(const fs::path& path) {
  // `O_NONBLOCK` keeps the open from hanging on a FIFO without a writer; the type check below then
  // refuses it.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return FileError{errno, "open", path.string()};
  // Closes on every return, after the error value has copied `errno`.
  struct Closer {
    int descriptor;
    ~Closer() { ::close(descriptor); }
  } closer{descriptor};
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return FileError{errno, "fstat", path.string()};
  if (!S_ISREG(info.st_mode)) return FileError{S_ISDIR(info.st_mode) ? EISDIR : EINVAL, "open", path.string()};
  Data bytes;
  // Only a reservation: the loop reads to the end of the file, whatever the size was.
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  unsigned char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      return FileError{errno, "read", path.string()};
    }
    if (count == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + count);
  }
  return bytes;
}

}  // namespace omcore
