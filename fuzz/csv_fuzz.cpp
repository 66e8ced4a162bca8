// Lookup options for offline use arrive as CSV text from the server. Reading any text must end
// without a crash and throw nothing but the library's own errors; and a plain model, written in
// the server's format, must read back equal (escapes, separators and line ends undone exactly).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "omcore/platform/Error.h"
#include "omcore/storage/CSVParser.h"

namespace {

std::string csvFuzzWithout(std::string text, std::string_view characters) {
  std::string kept;
  for (const char c : text) {
    if (characters.find(c) == std::string_view::npos) kept += c;
  }
  return kept;
}

// The nearest model that the server's format can carry.
omcore::CSVModel csvFuzzPlain(const omcore::CSVModel& read) {
  omcore::CSVModel plain;
  for (const auto& header : read.headers) {
    auto name = csvFuzzWithout(header, ",\r\n");
    if (!name.empty()) plain.headers.push_back(std::move(name));
  }
  if (plain.headers.empty()) plain.headers.push_back("Key");
  for (const auto& row : read.values) {
    if (row.empty()) continue;
    auto& copy = plain.values.emplace_back();
    for (const auto& field : row) copy.push_back(csvFuzzWithout(field, "\r\n"));
  }
  return plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  omcore::CSVModel model;
  try {
    model = omcore::CSVParser::parse(text);
  } catch (const omcore::Error&) {
    return 0;
  }
  const auto plain = csvFuzzPlain(model);
  const auto written = omcore::CSVParser::format(plain);
  if (omcore::CSVParser::parse(written) != plain) {
    std::fprintf(stderr, "a plain model does not read back equal from:\n%s\n", written.c_str());
    std::abort();
  }
  return 0;
}
