/*
 * Builds zip archives in memory with libarchive, either from a list of entries or from a run of
 * zero bytes. Both builders reserve a buffer from a size estimate, open a writer over it, write
 * headers and data, close the writer and then cut the buffer to the bytes used. The writer keeps
 * the buffer's address, so the vector must not grow or move until the close. A status other than
 * ARCHIVE_OK ends the build with an exception, and the owning pointers free the writer and entry.
 */
#include "testing/TestArchives.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace omcore::testing {

namespace {

using Writer = std::unique_ptr<struct archive, decltype(&archive_write_free)>;
using Entry = std::unique_ptr<struct archive_entry, decltype(&archive_entry_free)>;

// Treats warnings as failures too, so an entry that libarchive would only adjust never passes
// unnoticed.
void check(struct archive* writer, int status) {
  if (status != ARCHIVE_OK) {
    const char* text = archive_error_string(writer);
    throw std::runtime_error(std::string("zip writer: ") + (text != nullptr ? text : "failed"));
  }
}

// A deflating zip writer into `bytes`, which must stay put while it writes; `used` says how much
// of them it took once it is closed.
Writer openZipWriter(std::vector<std::uint8_t>& bytes, std::size_t& used) {
  Writer writer(archive_write_new(), &archive_write_free);
  check(writer.get(), archive_write_set_format_zip(writer.get()));
  check(writer.get(), archive_write_set_options(writer.get(), "zip:compression=deflate"));
  // Asks for no padding of the last block, so `used` counts archive bytes only.
  check(writer.get(), archive_write_set_bytes_in_last_block(writer.get(), 1));
  check(writer.get(), archive_write_open_memory(writer.get(), bytes.data(), bytes.size(), &used));
  return writer;
}

}  // namespace

std::vector<std::uint8_t> zipArchive(const std::vector<ZipEntry>& entries) {
  // One entry "a.txt" with 100 bytes of contents gives 65536 + 100 + 2 * 5 + 512 = 66158 bytes.
  std::size_t room = 1 << 16;
  // A name is written twice: in the entry's header and in the central directory.
  for (const auto& entry : entries) room += entry.contents.size() + 2 * entry.name.size() + 512;
  std::vector<std::uint8_t> bytes(room);
  std::size_t used = 0;
  Writer writer = openZipWriter(bytes, used);
  for (const auto& item : entries) {
    Entry entry(archive_entry_new(), &archive_entry_free);
    archive_entry_set_pathname(entry.get(), item.name.c_str());
    switch (item.kind) {
      case ZipEntry::Kind::file:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.contents.size()));
        break;
      case ZipEntry::Kind::folder:
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        archive_entry_set_perm(entry.get(), 0755);
        break;
      case ZipEntry::Kind::symbolicLink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_perm(entry.get(), 0777);
        archive_entry_set_symlink(entry.get(), item.contents.c_str());
        break;
    }
    check(writer.get(), archive_write_header(writer.get(), entry.get()));
    // A link's target already went into its header, and a folder has no data.
    if (item.kind == ZipEntry::Kind::file && !item.contents.empty()) {
      const auto written = archive_write_data(writer.get(), item.contents.data(), item.contents.size());
      // A short write returns a count, not an error status, so ARCHIVE_FATAL is passed to make
      // `check` throw.
      if (written < 0 || static_cast<std::size_t>(written) != item.contents.size()) check(writer.get(), ARCHIVE_FATAL);
    }
  }
  // The close writes the central directory, so `used` is final only after it.
  check(writer.get(), archive_write_close(writer.get()));
  bytes.resize(used);
  return bytes;
}

// For 1 GiB the buffer is 2147483 + 65536 = 2213019 bytes, and the contents are never held whole.
std::vector<std::uint8_t> zipOfZeros(const std::string& name, std::uint64_t size) {
  // Deflate shrinks zeros about a thousandfold.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size / 500) + (1 << 16));
  std::size_t used = 0;
  Writer writer = openZipWriter(bytes, used);
  Entry entry(archive_entry_new(), &archive_entry_free);
  archive_entry_set_pathname(entry.get(), name.c_str());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0644);
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
  check(writer.get(), archive_write_header(writer.get(), entry.get()));
  const std::vector<char> zeros(1 << 20, 0);
  // Feeds the same 1 MiB block repeatedly: 2.5 MiB goes out as 1048576, 1048576 and 524288 bytes.
  // A size of 0 writes the header alone.
  for (std::uint64_t left = size; left > 0;) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
    const auto written = archive_write_data(writer.get(), zeros.data(), chunk);
    if (written < 0 || static_cast<std::size_t>(written) != chunk) check(writer.get(), ARCHIVE_FATAL);
    left -= chunk;
  }
  check(writer.get(), archive_write_close(writer.get()));
  bytes.resize(used);
  return bytes;
}

}  // namespace omcore::testing
