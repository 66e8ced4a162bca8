#include "omcore/core/MultipartFormData.h"

#include <algorithm>
#include <functional>

#include "omcore/platform/UUID.h"

namespace omcore {

std::string MultipartFormData::contentType() const { return "multipart/form-data; boundary=" + boundary; }

namespace detail {

namespace {

void appendText(Data& data, std::string_view text) { data.insert(data.end(), text.begin(), text.end()); }

bool holds(const Data& bytes, std::string_view text) {
  if (text.empty()) return true;
  return std::search(bytes.begin(), bytes.end(), std::boyer_moore_horspool_searcher(text.begin(), text.end())) !=
         bytes.end();
}

// 24 hyphens and the 32 hex digits of a random UUID: 56 characters, as long as the fixed one.
std::string randomBoundary() {
  std::string hex;
  for (char c : UUID::make().uuidString()) {
    if (c != '-') hex += c;
  }
  return std::string(24, '-') + hex;
}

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
  std::string boundary(preferredBoundary);
  // A random boundary of 32 hex digits is all but never in the file; the loop makes sure.
  while (boundary.empty() || holds(bytes, boundary)) boundary = randomBoundary();
  const std::string quotedName = multipartQuotedFileName(fileName);
  const std::string quotedPartName = multipartQuotedFileName(partName);
  MultipartFormData result;
  Data& body = result.body;
  body.reserve(bytes.size() + quotedName.size() + quotedPartName.size() + partContentType.size() + 2 * boundary.size() + 96);
  appendText(body, "\r\n--");
  appendText(body, boundary);
  appendText(body, "\r\nContent-Disposition: form-data; name=\"");
  appendText(body, quotedPartName);
  appendText(body, "\"; filename=\"");
  appendText(body, quotedName);
  appendText(body, "\"\r\nContent-Type: ");
  appendText(body, partContentType);
  appendText(body, "\r\n\r\n");
  body.insert(body.end(), bytes.begin(), bytes.end());
  appendText(body, "\r\n--");
  appendText(body, boundary);
  appendText(body, "--\r\n");
  result.boundary = std::move(boundary);
  return result;
}

}  // namespace detail

}  // namespace omcore
