/*
 * Turns the server's option text into a CSVModel and writes such a model back as text. Parsing
 * first cuts the text into non-blank lines, then reads the first one as headers and the others as
 * quoted fields. The helpers work on views into the caller's text; strings are copied when headers
 * and fields are built, so the finished model does not depend on that text.
 */
#include "omcore/storage/CSVParser.h"

namespace omcore {

namespace {

// The lines of the text without their LF or CR LF ends, blank ones left out.
std::vector<std::string_view> csvLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // A start equal to the size yields an empty last line, which is dropped; a last line without LF
  // sets start to size + 1 and ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> csvHeaders(std::string_view line) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= line.size()) {
    std::size_t end = line.find(',', start);
    if (end == std::string_view::npos) end = line.size();
    if (end > start) pieces.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return CSVParser::convertStringFrom(pieces);
}

// The fields of one data line whose opening and closing quote are already removed.
std::vector<std::string> csvFields(std::string_view inner) {
  // One field exists from the start, so a line of just two quotes gives one empty field rather
  // than none.
  std::vector<std::string> fields(1);
  std::size_t index = 0;
  while (index < inner.size()) {
    const char c = inner[index];
    if (c == '\\') {
      // An escaped quote or backslash is that character; a backslash before anything else (or at
      // the end) escapes nothing and is dropped.
      if (index + 1 < inner.size() && (inner[index + 1] == '\\' || inner[index + 1] == '"')) {
        fields.back() += inner[index + 1];
        index += 2;
      } else {
        index += 1;
      }
    } else if (c == '"' && inner.substr(index, 3) == "\",\"") {
      // An unescaped quote that is not part of quote, comma, quote does not get here: the branch
      // below keeps it as text.
      fields.emplace_back();
      index += 3;
    } else {
      fields.back() += c;
      index += 1;
    }
  }
  return fields;
}

}  // namespace

CSVModel CSVParser::parse(std::string_view text) {
  const auto lines = csvLines(text);
  CSVModel model;
  if (lines.empty()) {
    model.values.emplace_back();
    return model;
  }
  model.headers = csvHeaders(lines.front());
  model.values.reserve(lines.size() - 1);
  for (std::size_t index = 1; index < lines.size(); ++index) {
    const std::string_view line = lines[index];
    // The size is unsigned, so the subtraction below would wrap around for a line of one
    // character.
    if (line.size() < 2) continue;
    model.values.push_back(csvFields(line.substr(1, line.size() - 2)));
  }
  return model;
}

std::vector<std::string> CSVParser::convertStringFrom(const std::vector<std::string_view>& subStrings) {
  return {subStrings.begin(), subStrings.end()};
}

std::string CSVParser::format(const CSVModel& model) {
  std::string text;
  for (std::size_t index = 0; index < model.headers.size(); ++index) {
    if (index > 0) text += ',';
    text += model.headers[index];
  }
  text += '\n';
  for (const auto& row : model.values) {
    for (std::size_t index = 0; index < row.size(); ++index) {
      text += index == 0 ? "\"" : ",\"";
      for (const char c : row[index]) {
        // Escaping quotes also keeps a field that itself holds quote, comma, quote in one piece:
        // it is written as \",\" and the reader finds no bare separator in it.
        if (c == '\\' || c == '"') text += '\\';
        text += c;
      }
      text += '"';
    }
    text += '\n';
  }
  return text;
}

}  // namespace omcore
