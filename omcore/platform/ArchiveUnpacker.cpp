#include "omcore/platform/ArchiveUnpacker.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "omcore/platform/ContainedPaths.h"
#include "omcore/platform/FileTrees.h"
#include "omcore/platform/TaggedUnion.h"

namespace omcore {

namespace fs = std::filesystem;

std::string errorDescription(const ArchiveError& error) {
  std::string text = std::string("ArchiveError.") + caseName(error.kind) + "(" + error.path;
  if (!error.reason.empty()) text += (error.path.empty() ? "" : ": ") + error.reason;
  return text + ")";
}

namespace {

[[noreturn]] void fail(ArchiveError::Case kind, std::string path, std::string reason) {
  throw Error(ArchiveError{kind, std::move(path), std::move(reason)});
}

std::string archiveText(struct archive* handle) {
  const char* text = archive_error_string(handle);
  return text != nullptr ? text : "unknown libarchive error";
}

using ReadHandle = std::unique_ptr<struct archive, decltype(&archive_read_free)>;
using WriteHandle = std::unique_ptr<struct archive, decltype(&archive_write_free)>;

// Entries come as "dir/", "dir/file"; a name of only "./" segments names the destination itself.
bool namesTheDestination(std::string_view name) {
  while (name.starts_with("./")) name.remove_prefix(2);
  return name.empty() || name == ".";
}

// No file system takes a longer name part.
constexpr std::size_t kMaximumNamePartLength = 255;

// The folders the entries so far name or imply, each once: a tree of name parts, so that what it
// holds is bounded by the entry limit times the longest name part.
class ImpliedFolders {
 public:
  // Adds the folders an entry names or implies (all its parts but the last, and the last too when
  // the entry is a folder) and answers how many of them are new.
  std::uint64_t add(const std::vector<std::string>& parts, bool isFolder) {
    std::uint64_t added = 0;
    std::size_t folder = 0;  // the destination
    const std::size_t count = isFolder ? parts.size() : parts.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
      auto [at, inserted] = children_.try_emplace({folder, parts[i]}, children_.size() + 1);
      if (inserted) ++added;
      folder = at->second;
    }
    return added;
  }

 private:
  std::map<std::pair<std::size_t, std::string>, std::size_t> children_;
};

}  // namespace

void unpackZipArchive(const fs::path& archive, const fs::path& givenDestination, const ArchiveLimits& limits) {
  // libarchive refuses to write through a link anywhere on an entry's path, the folders above the
  // destination included; the destination's real path has none.
  std::error_code resolving;
  const fs::path destination = fs::canonical(givenDestination, resolving);
  if (resolving) fail(ArchiveError::Case::unreadable, givenDestination.string(), resolving.message());
  ReadHandle reader(archive_read_new(), &archive_read_free);
  WriteHandle writer(archive_write_disk_new(), &archive_write_free);
  if (!reader || !writer) throw std::bad_alloc();
  archive_read_support_format_zip(reader.get());
  // Entries are written below the destination's absolute path, so the check for absolute names is
  // made on the entry's own name before that (below); libarchive keeps refusing ".." and writing
  // through a link. No owner, mode, time or extended attribute of the archive is applied.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                   ARCHIVE_EXTRACT_UNLINK);
  if (archive_read_open_filename(reader.get(), archive.c_str(), 64 * 1024) != ARCHIVE_OK) {
    fail(ArchiveError::Case::unreadable, "", archiveText(reader.get()));
  }

  std::uint64_t entries = 0;  // every header, a repeated one too
  std::uint64_t items = 0;    // files, and folders named or implied, each folder once
  std::uint64_t unpacked = 0;
  ImpliedFolders folders;
  auto tooMany = [&limits] {
    fail(ArchiveError::Case::tooManyEntries, "", "more than " + std::to_string(limits.maximumEntries) + " entries");
  };
  for (;;) {
    struct archive_entry* entry = nullptr;
    const int header = archive_read_next_header(reader.get(), &entry);
    if (header == ARCHIVE_EOF) break;
    if (header != ARCHIVE_OK && header != ARCHIVE_WARN) fail(ArchiveError::Case::unreadable, "", archiveText(reader.get()));
    if (++entries > limits.maximumEntries) tooMany();
    const char* rawName = archive_entry_pathname(entry);
    const std::string name = rawName != nullptr ? rawName : "";
    const auto type = archive_entry_filetype(entry);
    if (archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr ||
        (type != AE_IFREG && type != AE_IFDIR)) {
      fail(ArchiveError::Case::unsupportedEntry, name, "neither a file nor a folder");
    }
    if (type == AE_IFDIR && namesTheDestination(name)) continue;
    const auto target = containedPath(destination, name);
    if (!target) fail(ArchiveError::Case::unsafeEntry, name, "the name leaves the destination");

    // Depth is bounded before anything is made, so that every tree an archive leaves can be walked
    // and removed cheaply; each folder an entry names or implies counts as an entry, once.
    std::vector<std::string> parts;
    for (const auto& part : target->lexically_relative(destination)) {
      if (part.empty()) continue;  // what a folder's trailing "/" leaves
      if (parts.size() == limits.maximumPathComponents) {
        fail(ArchiveError::Case::unsafeEntry, name,
             "more than " + std::to_string(limits.maximumPathComponents) + " name parts");
      }
      if (part.native().size() > kMaximumNamePartLength) {
        fail(ArchiveError::Case::unsafeEntry, name, "a name part longer than 255 bytes");
      }
      parts.push_back(part.native());
    }
    items += folders.add(parts, type == AE_IFDIR) + (type == AE_IFDIR ? 0 : 1);
    if (items > limits.maximumEntries) tooMany();

    // What the archive declares is refused before anything of the entry is written; what it really
    // unpacks is counted as it comes.
    if (type == AE_IFREG && archive_entry_size_is_set(entry) != 0) {
      const auto declared = static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(entry)));
      if (declared > limits.maximumUnpackedBytes - std::min(unpacked, limits.maximumUnpackedBytes)) {
        fail(ArchiveError::Case::tooLarge, name,
             "more than " + std::to_string(limits.maximumUnpackedBytes) + " unpacked bytes");
      }
    }
    // Folders the archive only implies would be made 0755 by libarchive; they are made private here.
    if (auto link = checkNoSymbolicLinks(destination, target->parent_path())) {
      fail(ArchiveError::Case::unsafeEntry, name, errorDescription(*link));
    }
    createPrivateDirectories(target->parent_path());
    archive_entry_set_pathname(entry, target->c_str());
    archive_entry_set_perm(entry, type == AE_IFDIR ? 0700 : 0600);
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
      fail(ArchiveError::Case::unsafeEntry, name, archiveText(writer.get()));
    }
    if (type == AE_IFREG) {
      for (;;) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
        if (read == ARCHIVE_EOF) break;
        if (read != ARCHIVE_OK && read != ARCHIVE_WARN) fail(ArchiveError::Case::unreadable, name, archiveText(reader.get()));
        // Holes count as written bytes: the file would occupy them.
        const auto end = static_cast<std::uint64_t>(offset < 0 ? 0 : offset) + size;
        unpacked += size;
        if (unpacked > limits.maximumUnpackedBytes || end > limits.maximumUnpackedBytes) {
          fail(ArchiveError::Case::tooLarge, name,
               "more than " + std::to_string(limits.maximumUnpackedBytes) + " unpacked bytes");
        }
        if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
          fail(ArchiveError::Case::unreadable, name, archiveText(writer.get()));
        }
      }
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
      fail(ArchiveError::Case::unreadable, name, archiveText(writer.get()));
    }
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK) fail(ArchiveError::Case::unreadable, "", archiveText(writer.get()));
}

std::optional<Error> checkUnpackedFolder(const fs::path& folder) {
  auto unexpected = [](const fs::path& path, std::string reason) {
    return Error(ArchiveError{ArchiveError::Case::unexpectedItem, path.string(), std::move(reason)});
  };
  struct stat top {};
  if (::lstat(folder.c_str(), &top) != 0 || !S_ISDIR(top.st_mode)) return unexpected(folder, "no folder");
  std::optional<Error> refused;
  const auto failure = walkTree(folder, [&](const TreeItem& item) {
    const auto& mode = item.info.st_mode;
    if (S_ISDIR(mode)) return TreeWalkStep::proceed;
    if (S_ISLNK(mode)) {
      refused = unexpected(folder / item.relative, "a symbolic link");
    } else if (!S_ISREG(mode)) {
      refused = unexpected(folder / item.relative, "neither a file nor a folder");
    } else if (item.info.st_nlink != 1) {
      refused = unexpected(folder / item.relative, "a file with another name elsewhere");
    }
    return refused ? TreeWalkStep::stop : TreeWalkStep::proceed;
  });
  if (refused) return refused;
  if (failure) return unexpected(failure->path, errorDescription(*failure));
  return std::nullopt;
}

}  // namespace omcore
