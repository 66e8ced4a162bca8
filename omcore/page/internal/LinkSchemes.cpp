#include "omcore/page/internal/LinkSchemes.h"

#include "omcore/page/internal/OpenUrlClassifiers.h"

namespace omcore::detail {

namespace {

// The address as a browser reads it: surrounding C0 controls and spaces trimmed, tabs and line
// breaks removed.
std::string linkSchemesAsRead(std::string_view address) {
  std::size_t first = 0;
  std::size_t last = address.size();
  while (first < last && static_cast<unsigned char>(address[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(address[last - 1]) <= 0x20) --last;
  std::string out;
  out.reserve(last - first);
  for (std::size_t i = first; i < last; ++i) {
    if (address[i] != '\t' && address[i] != '\n' && address[i] != '\r') out += address[i];
  }
  return out;
}

bool linkSchemesAsciiWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Whether a "data:" address (as read) carries an image that cannot run script. The type is what
// stands between "data:" and the first "," or ";", white space around it ignored.
bool linkSchemesIsInertImageData(const std::string& read) {
  std::size_t start = read.find(':') + 1;
  std::size_t end = read.find_first_of(",;", start);
  if (end == std::string::npos) end = read.size();
  while (start < end && linkSchemesAsciiWhiteSpace(read[start])) ++start;
  while (end > start && linkSchemesAsciiWhiteSpace(read[end - 1])) --end;
  const std::string type = lowercasedASCII(std::string_view(read).substr(start, end - start));
  return type.rfind("image/", 0) == 0 && type.rfind("image/svg", 0) != 0;
}

}  // namespace

std::optional<std::string> linkScheme(std::string_view address) {
  const std::string read = linkSchemesAsRead(address);
  for (std::size_t i = 0; i < read.size(); ++i) {
    const char c = read[i];
    if (c == ':') {
      if (i == 0) return std::nullopt;
      return lowercasedASCII(std::string_view(read).substr(0, i));
    }
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && !(i > 0 && other)) return std::nullopt;
  }
  return std::nullopt;
}

bool isScriptCapableAddress(std::string_view address) {
  const auto scheme = linkScheme(address);
  if (!scheme) return false;
  if (*scheme == "javascript" || *scheme == "vbscript" || *scheme == "file") return true;
  if (*scheme == "data") return !linkSchemesIsInertImageData(linkSchemesAsRead(address));
  return false;
}

}  // namespace omcore::detail
