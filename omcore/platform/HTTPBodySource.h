#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/URLError.h"

namespace omcore {

/// A request body sent from where its bytes lie, part after part, read while the transfer goes:
/// bytes held in memory (shared with whoever made them, never copied) and the contents of files,
/// which are read as they are sent. A file of any size costs the transfer a read buffer, not its
/// size. A plain value; copies share the bytes.
///
/// A file is read when it is sent and must hold exactly the length it was added with then: one
/// that is gone, cannot be read, or has become shorter or longer fails the transfer (`Reader`)
/// instead of sending other bytes.
class OMCORE_API HTTPBodySource {
 public:
  /// An empty body.
  HTTPBodySource() = default;
  /// A body of `bytes` alone.
  explicit HTTPBodySource(Data bytes);

  /// Appends bytes held in memory.
  HTTPBodySource& appendBytes(Data bytes);
  /// Appends bytes held in memory, shared rather than copied; null appends nothing.
  HTTPBodySource& appendBytes(std::shared_ptr<const Data> bytes);
  /// Appends the `length` bytes of the file at `path`, read when they are sent.
  HTTPBodySource& appendFile(std::filesystem::path path, std::uint64_t length);

  /// The body's length in bytes: what "Content-Length" says.
  std::uint64_t length() const noexcept { return length_; }

  /// The whole body in memory, for a session that takes bytes. Throws the `URLError` a `Reader`
  /// would meet (a file gone, unreadable, shorter or longer than added).
  Data readAll() const;

  /// Reads a body from its start (below).
  class Reader;

  /// The same parts: the same bytes, the same files and lengths.
  friend bool operator==(const HTTPBodySource& a, const HTTPBodySource& b);

 private:
  struct Part {
    std::shared_ptr<const Data> bytes;  // null for a file
    std::filesystem::path file;
    std::uint64_t length = 0;
    friend bool operator==(const Part& a, const Part& b) {
      if (a.length != b.length || a.file != b.file || (a.bytes == nullptr) != (b.bytes == nullptr)) return false;
      return a.bytes == b.bytes || *a.bytes == *b.bytes;
    }
  };
  std::vector<Part> parts_;
  std::uint64_t length_ = 0;
};
// The friend above, exported (see omcore/platform/Export.h).
OMCORE_API bool operator==(const HTTPBodySource& a, const HTTPBodySource& b);

/// Reads a body from its start: the parts in order, a file opened when its first byte is wanted
/// and closed when its last one has been read (or the reader ends). Not thread-safe: one
/// transfer reads it.
class OMCORE_API HTTPBodySource::Reader {
 public:
  explicit Reader(HTTPBodySource source);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  /// Copies the next bytes, at most `capacity`, to `into`: their count, 0 at the end. After a
  /// failure 0, with `error()` saying why; nothing is read from then on.
  std::size_t read(char* into, std::size_t capacity);
  /// Goes to `offset` from the body's start (a redirect that keeps the body sends it again);
  /// false past the end. Clears nothing of an earlier failure.
  bool seek(std::uint64_t offset);
  /// Why reading stopped: `URLError::fileDoesNotExist` for a file that is gone,
  /// `URLError::cannotOpenFile` for one that cannot be opened or read, or whose length is no
  /// longer the one it was added with.
  const std::optional<URLError>& error() const noexcept { return error_; }
  std::uint64_t length() const noexcept { return source_.length(); }

 private:
  std::size_t readFile(char* into, std::size_t capacity);
  void fail(long code, std::string message);
  void closeFile() noexcept;

  HTTPBodySource source_;
  std::size_t part_ = 0;         // the part being read
  std::uint64_t offset_ = 0;     // within that part
  int file_ = -1;                // the open file of a file part
  std::optional<URLError> error_;
};

}  // namespace omcore
