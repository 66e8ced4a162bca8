#include "omcore/core/MultipartFormData.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include "omcore/platform/Error.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/platform/UUID.h"

namespace omcore {

std::string MultipartFormData::contentType() const { return "multipart/form-data; boundary=" + boundary; }

std::string MultipartUploadBody::contentType() const { return "multipart/form-data; boundary=" + boundary; }

namespace detail {

namespace {

void appendText(Data& data, std::string_view text) { data.insert(data.end(), text.begin(), text.end()); }

bool holds(const Data& bytes, std::string_view text) {
  if (text.empty()) return true;
  return std::search(bytes.begin(), bytes.end(), std::boyer_moore_horspool_searcher(text.begin(), text.end())) !=
         bytes.end();
}

/// Whether the file's bytes hold `text`: read a piece at a time, each piece searched with the end
/// of the one before it, so the file is never held whole. Throws `Error(FileError)`.
bool fileHolds(const std::filesystem::path& file, std::string_view text) {
  if (text.empty()) return true;
  int fd = -1;
  do {
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw Error(FileError{errno, "open", file.string()});
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::vector<char> buffer(kPiece + text.size());
  const std::boyer_moore_horspool_searcher searcher(text.begin(), text.end());
  std::size_t kept = 0;  // the end of the piece before, which a match may start in
  while (true) {
    const ssize_t n = ::read(fd, buffer.data() + kept, kPiece);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error(FileError{errno, "read", file.string()});
    }
    if (n == 0) return false;
    const std::size_t filled = kept + static_cast<std::size_t>(n);
    if (std::search(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(filled), searcher) !=
        buffer.begin() + static_cast<std::ptrdiff_t>(filled)) {
      return true;
    }
    kept = std::min(filled, text.size() - 1);
    std::memmove(buffer.data(), buffer.data() + filled - kept, kept);
  }
}

// 24 hyphens and the 32 hex digits of a random UUID: 56 characters, as long as the fixed one.
std::string randomBoundary() {
  std::string hex;
  for (char c : UUID::make().uuidString()) {
    if (c != '-') hex += c;
  }
  return std::string(24, '-') + hex;
}

/// The preferred boundary unless the file's bytes hold it (a receiver ends the part at the first
/// delimiter line and would cut the file short there); then a random one they do not hold.
template <class Holds>
std::string chooseBoundary(std::string_view preferred, Holds&& containsBoundary) {
  std::string boundary(preferred);
  // A random boundary of 32 hex digits is all but never in the file; the loop makes sure.
  while (boundary.empty() || containsBoundary(std::string_view(boundary))) boundary = randomBoundary();
  return boundary;
}

/// The text before a single part's file bytes and the text after them.
struct MultipartFraming {
  std::string head;
  std::string tail;

  MultipartFraming(std::string_view boundary, std::string_view partName, std::string_view fileName,
                   std::string_view partContentType) {
    head.append("\r\n--").append(boundary);
    head.append("\r\nContent-Disposition: form-data; name=\"").append(multipartQuotedFileName(partName));
    head.append("\"; filename=\"").append(multipartQuotedFileName(fileName));
    head.append("\"\r\nContent-Type: ").append(partContentType).append("\r\n\r\n");
    tail.append("\r\n--").append(boundary).append("--\r\n");
  }
};

}  // namespace

std::string multipartQuotedFileName(std::string_view fileName) {
  std::string quoted;
  quoted.reserve(fileName.size());
  for (char c : fileName) {
    switch (c) {
      case '"': quoted += "%22"; break;
      case '\r': quoted += "%0D"; break;
      case '\n': quoted += "%0A"; break;
      default: quoted += c; break;
    }
  }
  return quoted;
}

MultipartFormData singleFileMultipart(std::string_view preferredBoundary, std::string_view fileName,
                                      std::string_view partContentType, const Data& bytes) {
  return singleFileMultipartNamed(preferredBoundary, "file", fileName, partContentType, bytes);
}

MultipartFormData singleFileMultipartNamed(std::string_view preferredBoundary, std::string_view partName,
                                           std::string_view fileName, std::string_view partContentType,
                                           const Data& bytes) {
  MultipartFormData result;
  result.boundary = chooseBoundary(preferredBoundary, [&](std::string_view boundary) { return holds(bytes, boundary); });
  const MultipartFraming framing(result.boundary, partName, fileName, partContentType);
  Data& body = result.body;
  body.reserve(framing.head.size() + bytes.size() + framing.tail.size());
  appendText(body, framing.head);
  body.insert(body.end(), bytes.begin(), bytes.end());
  appendText(body, framing.tail);
  return result;
}

MultipartUploadBody singleFileMultipartUpload(std::string_view preferredBoundary, std::string_view fileName,
                                              std::string_view partContentType, std::shared_ptr<const Data> bytes) {
  if (!bytes) bytes = std::make_shared<const Data>();
  MultipartUploadBody result;
  result.boundary = chooseBoundary(preferredBoundary, [&](std::string_view boundary) { return holds(*bytes, boundary); });
  const MultipartFraming framing(result.boundary, "file", fileName, partContentType);
  result.body.appendBytes(dataFromString(framing.head)).appendBytes(std::move(bytes)).appendBytes(dataFromString(framing.tail));
  return result;
}

MultipartUploadBody singleFileMultipartUpload(std::string_view preferredBoundary, std::string_view fileName,
                                              std::string_view partContentType, const std::filesystem::path& file,
                                              std::uint64_t length) {
  MultipartUploadBody result;
  result.boundary = chooseBoundary(preferredBoundary, [&](std::string_view boundary) { return fileHolds(file, boundary); });
  const MultipartFraming framing(result.boundary, "file", fileName, partContentType);
  result.body.appendBytes(dataFromString(framing.head)).appendFile(file, length).appendBytes(dataFromString(framing.tail));
  return result;
}

}  // namespace detail

}  // namespace omcore
