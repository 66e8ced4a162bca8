#pragma once

// A strict reader of multipart/form-data bodies (RFC 2046, RFC 7578), as a receiver splits them:
// the tests read back what the library sends with it, and the sample platform reads its uploads
// with it. Header-only and free of test frameworks, like the certificates, so that the sample
// platform needs nothing else of the test support.

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace omcore::testing {

/// One body part: its header lines as they came, and its content.
struct MultipartPart {
  std::vector<std::string> headerLines;
  std::string content;

  /// The value of the header `name` (any letter case), without the blanks around it; nothing when
  /// the part has none.
  std::optional<std::string> header(std::string_view name) const {
    for (const auto& line : headerLines) {
      const auto colon = line.find(':');
      if (colon != name.size()) continue;
      bool same = true;
      for (std::size_t i = 0; i < colon && same; ++i) {
        same = std::tolower(static_cast<unsigned char>(line[i])) == std::tolower(static_cast<unsigned char>(name[i]));
      }
      if (!same) continue;
      std::string value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(value.begin());
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
      return value;
    }
    return std::nullopt;
  }
};

/// Splits a multipart body the way a receiver does: a part starts after each delimiter line
/// (CR LF "--" boundary; the body may also start with "--" boundary) and ends at the next
/// delimiter; "--boundary--" closes, followed by nothing or CR LF alone. Nothing when the body is
/// not well formed: no delimiter, a part without the blank line after its headers, a header line
/// without ":", no close delimiter, or bytes after it.
inline std::optional<std::vector<MultipartPart>> parseMultipart(std::string_view body, std::string_view boundary) {
  if (boundary.empty()) return std::nullopt;
  const std::string delimiter = "\r\n--" + std::string(boundary);
  std::string text(body);
  // A body starting right with "--boundary" has no CR LF before it; give it one.
  if (text.rfind(delimiter.substr(2), 0) == 0) text = "\r\n" + text;
  // Nothing but the delimiter may start the body (no preamble).
  if (text.rfind(delimiter, 0) != 0) return std::nullopt;
  std::size_t at = 0;
  std::vector<MultipartPart> parts;
  while (true) {
    at += delimiter.size();
    if (text.compare(at, 2, "--") == 0) {  // the close delimiter
      const std::string_view rest = std::string_view(text).substr(at + 2);
      if (!rest.empty() && rest != "\r\n") return std::nullopt;
      return parts;
    }
    if (text.compare(at, 2, "\r\n") != 0) return std::nullopt;
    at += 2;
    const auto next = text.find(delimiter, at);
    if (next == std::string::npos) return std::nullopt;
    const std::string whole = text.substr(at, next - at);
    const auto split = whole.find("\r\n\r\n");
    if (split == std::string::npos) return std::nullopt;
    MultipartPart part;
    const std::string headers = whole.substr(0, split);
    std::size_t start = 0;
    while (true) {
      const auto end = headers.find("\r\n", start);
      std::string line = headers.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (line.find(':') == std::string::npos || line.find_first_of("\r\n") != std::string::npos) return std::nullopt;
      part.headerLines.push_back(std::move(line));
      if (end == std::string::npos) break;
      start = end + 2;
    }
    part.content = whole.substr(split + 4);
    parts.push_back(std::move(part));
    at = next;
  }
}

/// The boundary parameter of a "multipart/form-data; boundary=..." content type (unquoted, as the
/// library sends it); nothing for another type or without one.
inline std::optional<std::string> multipartBoundary(std::string_view contentType) {
  constexpr std::string_view type = "multipart/form-data;";
  if (contentType.substr(0, type.size()) != type) return std::nullopt;
  const auto at = contentType.find("boundary=", type.size());
  if (at == std::string_view::npos) return std::nullopt;
  std::string boundary(contentType.substr(at + 9));
  if (boundary.empty() || boundary.size() > 70 || boundary.find_first_of(" ;\"\r\n") != std::string::npos) {
    return std::nullopt;
  }
  return boundary;
}

/// The filename parameter of a Content-Disposition line: the quoted text after `filename="` up to
/// the next quote, with what follows that quote.
struct FileNameParameter {
  std::string quoted;
  std::string rest;
};
inline std::optional<FileNameParameter> fileNameParameter(std::string_view line) {
  constexpr std::string_view marker = "filename=\"";
  const auto start = line.find(marker);
  if (start == std::string_view::npos) return std::nullopt;
  const auto end = line.find('"', start + marker.size());
  if (end == std::string_view::npos) return std::nullopt;
  return FileNameParameter{std::string(line.substr(start + marker.size(), end - start - marker.size())),
                           std::string(line.substr(end + 1))};
}

/// A quoted file name read back as browsers escape it: "%22", "%0D" and "%0A" (hex digits in
/// either case) become '"', CR and LF; every other byte, any other "%" sequence included, is kept.
inline std::string multipartFileNameDecoded(std::string_view quoted) {
  std::string decoded;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] == '%' && i + 2 < quoted.size()) {
      const std::string escape{quoted[i + 1], static_cast<char>(std::toupper(static_cast<unsigned char>(quoted[i + 2])))};
      const char replacement = escape == "22" ? '"' : escape == "0D" ? '\r' : escape == "0A" ? '\n' : '\0';
      if (replacement != '\0') {
        decoded += replacement;
        i += 2;
        continue;
      }
    }
    decoded += quoted[i];
  }
  return decoded;
}

}  // namespace omcore::testing
