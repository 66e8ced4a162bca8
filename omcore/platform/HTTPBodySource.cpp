/*
 * Builds a request body as a list of memory and file parts and streams it through a `Reader`. Both
 * kinds of append add to `length_`, which stays the sum of the part lengths. The reader's position
 * is a part index plus an offset within that part: `read` copies memory parts itself and leaves
 * file parts to `readFile`, which opens the file on demand and checks its length. `seek` only
 * moves the position and closes the file, so the next read opens it again. The first failure is
 * kept in `error_` and ends reading for good.
 */
#include "omcore/platform/HTTPBodySource.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "omcore/platform/Error.h"

namespace omcore {

// How the body is split counts: "ab" as one part differs from "a" followed by "b". The total needs
// no comparison, since it follows from the parts.
bool operator==(const HTTPBodySource& a, const HTTPBodySource& b) { return a.parts_ == b.parts_; }

HTTPBodySource::HTTPBodySource(Data bytes) { appendBytes(std::move(bytes)); }

HTTPBodySource& HTTPBodySource::appendBytes(Data bytes) {
  return appendBytes(std::make_shared<const Data>(std::move(bytes)));
}

HTTPBodySource& HTTPBodySource::appendBytes(std::shared_ptr<const Data> bytes) {
  // A memory part therefore holds at least one byte; only file parts can be empty.
  if (!bytes || bytes->empty()) return *this;
  length_ += bytes->size();
  // Taken before the move below: the part's members are initialised in order, so `bytes` would
  // already be null by the time the length is set.
  const std::uint64_t size = bytes->size();
  parts_.push_back(Part{std::move(bytes), {}, size});
  return *this;
}

HTTPBodySource& HTTPBodySource::appendFile(std::filesystem::path path, std::uint64_t length) {
  // An empty file is still opened when sent: one that is gone then fails the transfer.
  length_ += length;
  // The null `bytes` is what marks a file part; `read` chooses its branch by it.
  parts_.push_back(Part{nullptr, std::move(path), length});
  return *this;
}

Data HTTPBodySource::readAll() const {
  Reader reader(*this);
  Data all(static_cast<std::size_t>(length_));
  std::size_t filled = 0;
  while (filled < all.size()) {
    const std::size_t n = reader.read(reinterpret_cast<char*>(all.data()) + filled, all.size() - filled);
    // With room left in the buffer, 0 means the reader failed; the throw below then drops the
    // partly filled buffer.
    if (n == 0) break;
    filled += n;
  }
  if (reader.error()) throw Error(*reader.error());
  return all;
}

// ---------------------------------------------------------------------------------------------
// Reader

HTTPBodySource::Reader::Reader(HTTPBodySource source) : source_(std::move(source)) {}

HTTPBodySource::Reader::~Reader() { closeFile(); }

// Resetting to -1 makes a second call harmless and tells `readFile` to open the file again.
void HTTPBodySource::Reader::closeFile() noexcept {
  if (file_ >= 0) ::close(file_);
  file_ = -1;
}

// Callers build `message` from errno as an argument, so the text is complete before `close` can
// change errno.
void HTTPBodySource::Reader::fail(long code, std::string message) {
  closeFile();
  URLError error;
  error.code = code;
  error.message = std::move(message);
  error_ = std::move(error);
}

// Returns as soon as one part has given bytes, so a count below `capacity` doesn't mean the end:
// with "ab" before a file, asking for 5 gives 2.
std::size_t HTTPBodySource::Reader::read(char* into, std::size_t capacity) {
  while (!error_ && capacity > 0 && part_ < source_.parts_.size()) {
    const Part& part = source_.parts_[part_];
    std::size_t n = 0;
    if (part.bytes) {
      n = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, part.length - offset_));
      std::copy_n(part.bytes->data() + offset_, n, into);
      offset_ += n;
    } else {
      n = readFile(into, capacity);
      if (error_) return 0;
    }
    // An empty file arrives here with 0 == 0 and n == 0. The loop then goes on to the next part,
    // because returning 0 would tell the caller that the body has ended.
    if (offset_ == part.length) {
      closeFile();
      ++part_;
      offset_ = 0;
    }
    if (n > 0) return n;
  }
  return 0;
}

// Needs a file part at `part_` and a `capacity` above 0: a read of 0 bytes would look like a file
// that ended early.
std::size_t HTTPBodySource::Reader::readFile(char* into, std::size_t capacity) {
  const Part& part = source_.parts_[part_];
  if (file_ < 0) {
    do {
      file_ = ::open(part.file.c_str(), O_RDONLY | O_CLOEXEC);
    } while (file_ < 0 && errno == EINTR);
    if (file_ < 0) {
      // Saved first, since building the message may change errno.
      const int code = errno;
      fail(code == ENOENT ? URLError::fileDoesNotExist : URLError::cannotOpenFile,
           "cannot open " + part.file.string() + ": " + std::strerror(code));
      return 0;
    }
    // The offset is above 0 on a fresh open only after a `seek` into the middle of this part.
    if (offset_ > 0 && ::lseek(file_, static_cast<off_t>(offset_), SEEK_SET) < 0) {
      fail(URLError::cannotOpenFile, "cannot read " + part.file.string() + ": " + std::strerror(errno));
      return 0;
    }
  }
  std::size_t got = 0;
  // An empty file skips the read and goes straight to the length check below.
  if (const std::uint64_t left = part.length - offset_; left > 0) {
    ssize_t n = 0;
    do {
      n = ::read(file_, into, static_cast<std::size_t>(std::min<std::uint64_t>(capacity, left)));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      fail(URLError::cannotOpenFile, "cannot read " + part.file.string() + ": " + std::strerror(errno));
      return 0;
    }
    if (n == 0) {
      fail(URLError::cannotOpenFile, part.file.string() + " changed while it was sent: it is shorter than the body said");
      return 0;
    }
    got = static_cast<std::size_t>(n);
    offset_ += got;
  }
  if (offset_ == part.length) {
    // Its last byte has been read: the file must end here, or other bytes than it held when it
    // was added would be sent.
    char probe = 0;
    // For a 10-byte file added as 9, the read above stops at 9 and the probe gets the tenth byte.
    // Returning 0 then holds back the last piece, though it is already in `into`. At a true end
    // the probe gets nothing.
    ssize_t more = 0;
    do {
      more = ::read(file_, &probe, 1);
    } while (more < 0 && errno == EINTR);
    if (more != 0) {
      fail(URLError::cannotOpenFile, more < 0 ? "cannot read " + part.file.string() + ": " + std::strerror(errno)
                                              : part.file.string() + " changed while it was sent: it is longer than the body said");
      return 0;
    }
  }
  return got;
}

bool HTTPBodySource::Reader::seek(std::uint64_t offset) {
  if (offset > source_.length()) return false;
  closeFile();
  part_ = 0;
  // Starts as the distance from the body's start; the loop takes off each part it passes. With
  // parts of 2, 4, 4 and 1 bytes, offset 6 becomes 4, then 0, at the start of the third part.
  offset_ = offset;
  // Whole parts before the offset are passed; at a part's end the next one starts (so an empty
  // file there is still opened and checked).
  while (part_ < source_.parts_.size() && offset_ > 0 && offset_ >= source_.parts_[part_].length) {
    offset_ -= source_.parts_[part_].length;
    ++part_;
  }
  return true;
}

}  // namespace omcore
