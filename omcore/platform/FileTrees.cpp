/*
 * Walks a folder tree or removes it, using a cursor that holds one open folder and moves down by
 * name and up through the parent entry. Entries are looked up relative to that descriptor, so a
 * link put in place of a folder below the top is not followed. Both functions keep an explicit
 * stack of folders still to be entered, in place of recursion; a finished listing pushes one entry
 * and each leave follows a pop, which keeps stack and cursor at the same depth. The walk ends at
 * the first failure, while the removal notes it and carries on where it can.
 */
#include "omcore/platform/FileTrees.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace omcore {

namespace fs = std::filesystem;

namespace {

// O_NOFOLLOW makes opening a link fail instead of leading out of the tree, and O_DIRECTORY refuses
// anything else that is not a folder.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The folder a walk stands in, held by one descriptor: entered by name from the folder above and
// left through "..", which must be the folder it was entered from.
class TreeCursor {
 public:
  static std::variant<TreeCursor, FileError> open(const fs::path& folder) {
    TreeCursor cursor(folder);
    cursor.fd_ = ::open(folder.c_str(), kFolderFlags);
    if (cursor.fd_ < 0) return FileError{errno, "open", folder.string()};
    struct stat info {};
    if (::fstat(cursor.fd_, &info) != 0) return FileError{errno, "fstat", folder.string()};
    cursor.levels_.push_back(Level{"", info.st_dev, info.st_ino});
    return cursor;
  }

  TreeCursor(TreeCursor&& other) noexcept
      : top_(std::move(other.top_)), fd_(std::exchange(other.fd_, -1)), levels_(std::move(other.levels_)),
        relative_(std::move(other.relative_)) {}
  TreeCursor& operator=(TreeCursor&&) = delete;
  ~TreeCursor() {
    if (fd_ >= 0) ::close(fd_);
  }

  int fd() const { return fd_; }
  // The current folder relative to the top, names joined with "/" (empty for the top).
  const std::string& relative() const { return relative_; }
  std::size_t depth() const { return levels_.size() - 1; }
  std::string relativeOf(const std::string& name) const { return relative_.empty() ? name : relative_ + "/" + name; }
  // For messages only: a path object of a deep tree is costly.
  fs::path pathOf(const std::string& name) const { return top_ / relativeOf(name); }

  std::optional<FileError> enter(const std::string& name) {
    // The child is opened and checked before the current descriptor is closed, so after a failure
    // the cursor still stands where it was.
    const int child = ::openat(fd_, name.c_str(), kFolderFlags);
    if (child < 0) return FileError{errno, "open", pathOf(name).string()};
    struct stat info {};
    if (::fstat(child, &info) != 0) {
      const int code = errno;
      ::close(child);
      return FileError{code, "fstat", pathOf(name).string()};
    }
    ::close(fd_);
    fd_ = child;
    levels_.push_back(Level{name, info.st_dev, info.st_ino});
    relative_ = relativeOf(name);
    return std::nullopt;
  }

  // Back to the folder above; answers the name of the folder left.
  std::variant<std::string, FileError> leave() {
    const int parent = ::openat(fd_, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return FileError{errno, "open", pathOf("..").string()};
    struct stat info {};
    // Needs a depth of at least one, since the top has no level above it; both callers stop before
    // leaving the top.
    const Level& above = levels_[levels_.size() - 2];
    // Device and inode identify the folder. If the current one was moved elsewhere, its parent
    // entry leads to another folder, and going on would act outside the tree.
    if (::fstat(parent, &info) != 0 || info.st_dev != above.dev || info.st_ino != above.ino) {
      ::close(parent);
      return FileError{ESTALE, "walk", (top_ / relative_).string()};  // moved while it was walked
    }
    ::close(fd_);
    fd_ = parent;
    std::string name = std::move(levels_.back().name);
    levels_.pop_back();
    const auto slash = relative_.rfind('/');
    relative_.erase(slash == std::string::npos ? 0 : slash);
    return name;
  }

  // The names the current folder holds, "." and ".." left out, read through a descriptor of its own
  // that is closed before this returns.
  std::variant<std::vector<std::string>, FileError> names() const {
    // A new open gives a read position of its own, which a dup would share with fd_, and fdopendir
    // takes the descriptor over, so closedir closes it.
    const int copy = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return FileError{errno, "open", (top_ / relative_).string()};
    DIR* folder = ::fdopendir(copy);
    if (folder == nullptr) {
      const int code = errno;
      ::close(copy);
      return FileError{code, "opendir", (top_ / relative_).string()};
    }
    std::vector<std::string> names;
    for (;;) {
      // readdir answers null at the end and on failure alike; only errno, cleared before each
      // call, tells them apart.
      errno = 0;
      const dirent* entry = ::readdir(folder);
      if (entry == nullptr) break;
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    const int code = errno;
    ::closedir(folder);
    if (code != 0) return FileError{code, "readdir", (top_ / relative_).string()};
    return names;
  }

 private:
  struct Level {
    std::string name;
    dev_t dev;
    ino_t ino;
  };

  explicit TreeCursor(fs::path top) : top_(std::move(top)) {}

  fs::path top_;
  int fd_ = -1;
  std::vector<Level> levels_;
  std::string relative_;
};

// The folders of one level still to be entered.
struct Pending {
  std::vector<std::string> folders;
  std::size_t next = 0;
};

bool isGone(int code) { return code == ENOENT; }

}  // namespace

// Visits the entries of a folder before going into any of its subfolders: with a/c and b, where a
// is a folder, a and b are both visited before a/c. The top itself is not visited, and its entries
// have depth 1. A visitor's stop gives the same empty answer as a complete walk.
std::optional<FileError> walkTree(const fs::path& folder, const std::function<TreeWalkStep(const TreeItem&)>& visit) {
  auto opened = TreeCursor::open(folder);
  if (auto* failure = std::get_if<FileError>(&opened)) return std::move(*failure);
  TreeCursor& cursor = std::get<TreeCursor>(opened);

  std::vector<Pending> stack;
  bool stopped = false;
  // Visits what the current folder holds; its folders are entered later, one at a time.
  auto listCurrent = [&]() -> std::optional<FileError> {
    auto listed = cursor.names();
    if (auto* failure = std::get_if<FileError>(&listed)) return std::move(*failure);
    Pending pending;
    for (const auto& name : std::get<std::vector<std::string>>(listed)) {
      TreeItem item;
      if (::fstatat(cursor.fd(), name.c_str(), &item.info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (isGone(errno)) continue;
        return FileError{errno, "lstat", cursor.pathOf(name).string()};
      }
      item.relative = cursor.relativeOf(name);
      item.depth = cursor.depth() + 1;
      const TreeWalkStep step = visit(item);
      if (step == TreeWalkStep::stop) {
        stopped = true;
        return std::nullopt;
      }
      // The fstatat above does not follow links, so a link to a folder is visited but not entered.
      if (step == TreeWalkStep::proceed && S_ISDIR(item.info.st_mode)) pending.folders.push_back(name);
    }
    stack.push_back(std::move(pending));
    return std::nullopt;
  };

  if (auto failure = listCurrent()) return failure;
  while (!stopped && !stack.empty()) {
    Pending& level = stack.back();
    if (level.next < level.folders.size()) {
      // next moves on before the listing, because listCurrent pushes onto stack and may leave
      // level dangling.
      if (auto failure = cursor.enter(level.folders[level.next++])) return failure;
      if (auto failure = listCurrent()) return failure;
      continue;
    }
    stack.pop_back();
    if (stack.empty()) break;
    auto left = cursor.leave();
    if (auto* failure = std::get_if<FileError>(&left)) return std::move(*failure);
  }
  return std::nullopt;
}

// A path that does not exist counts as removed, and a link is unlinked without touching its
// target. Otherwise children go before their folder, since rmdir needs it empty, and the first
// failure is returned however many follow.
std::optional<FileError> removeTree(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (isGone(errno)) return std::nullopt;
    return FileError{errno, "lstat", path.string()};
  }
  if (!S_ISDIR(info.st_mode)) {
    if (::unlink(path.c_str()) != 0 && !isGone(errno)) return FileError{errno, "remove", path.string()};
    return std::nullopt;
  }

  std::optional<FileError> first;
  // Later failures are often consequences: if a/b cannot be removed, removing a fails too, and the
  // error for a/b is the one that tells why.
  auto note = [&first](FileError failure) {
    if (!first) first = std::move(failure);
  };
  {
    auto opened = TreeCursor::open(path);
    if (auto* failure = std::get_if<FileError>(&opened)) return std::move(*failure);
    TreeCursor& cursor = std::get<TreeCursor>(opened);

    std::vector<Pending> stack;
    // Removes what the current folder holds but its folders, which are entered later.
    auto clearCurrent = [&] {
      Pending pending;
      auto listed = cursor.names();
      if (auto* failure = std::get_if<FileError>(&listed)) {
        // A folder that cannot be listed still gets its empty entry on the stack below, so the
        // main loop leaves it and tries to remove it like the others.
        note(std::move(*failure));
      } else {
        for (const auto& name : std::get<std::vector<std::string>>(listed)) {
          struct stat item {};
          if (::fstatat(cursor.fd(), name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0) {
            if (!isGone(errno)) note(FileError{errno, "lstat", cursor.pathOf(name).string()});
            continue;
          }
          if (S_ISDIR(item.st_mode)) {
            pending.folders.push_back(name);
          } else if (::unlinkat(cursor.fd(), name.c_str(), 0) != 0 && !isGone(errno)) {
            note(FileError{errno, "remove", cursor.pathOf(name).string()});
          }
        }
      }
      stack.push_back(std::move(pending));
    };

    clearCurrent();
    while (!stack.empty()) {
      Pending& level = stack.back();
      if (level.next < level.folders.size()) {
        const std::string& name = level.folders[level.next++];
        if (auto failure = cursor.enter(name)) {
          if (failure->code == ENOTDIR || failure->code == ELOOP) {
            // Became something else since it was listed: removed as what it is now.
            if (::unlinkat(cursor.fd(), name.c_str(), 0) != 0 && !isGone(errno)) {
              note(FileError{errno, "remove", cursor.pathOf(name).string()});
            }
          } else if (!isGone(failure->code)) {
            note(std::move(*failure));
          }
          continue;
        }
        clearCurrent();
        continue;
      }
      stack.pop_back();
      if (stack.empty()) break;
      auto left = cursor.leave();
      if (auto* failure = std::get_if<FileError>(&left)) {
        note(std::move(*failure));
        return first;  // the tree moved: nothing more is removed through it
      }
      const auto& name = std::get<std::string>(left);
      // leave has put the cursor in the parent, where this name is valid, and the folder's
      // contents were handled before.
      if (::unlinkat(cursor.fd(), name.c_str(), AT_REMOVEDIR) != 0 && !isGone(errno)) {
        note(FileError{errno, "remove", cursor.pathOf(name).string()});
      }
    }
  }
  // The top is removed by its path, after the block has closed the cursor, because no level above
  // it was ever opened.
  if (::rmdir(path.c_str()) != 0 && !isGone(errno)) note(FileError{errno, "remove", path.string()});
  return first;
}

}  // namespace omcore
