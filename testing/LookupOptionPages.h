#pragma once

// Pages of a lookup field's options as the platform sends them for a form kept offline: CSV text,
// the header line and then one line per option, every field quoted (a quote or backslash inside
// escaped with a backslash), lines ended by CR LF. Header-only: the sample platform answers its
// generated options with it too.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace omcore::testing {

/// One CSV field, quoted, with '"' and '\' escaped by a backslash.
inline std::string lookupOptionField(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

/// The page of `total` options that starts at the 0-based option `from` and ends at option
/// `from + limit`, both included (the platform's pages overlap nothing and leave no gap when the
/// next one starts at `from + limit + 1`), cut at the last option: `headerLine`, then `line(i)` of
/// each option i of the page, each ended by CR LF. The header line comes with every page, also
/// one past the end.
inline std::string lookupOptionsPageOfLines(const std::string& headerLine, std::int64_t total, std::int64_t from,
                                            std::int64_t limit, const std::function<std::string(std::int64_t)>& line) {
  std::string body = headerLine + "\r\n";
  const std::int64_t last = std::min(total - 1, from + limit);
  for (std::int64_t index = std::max<std::int64_t>(from, 0); index <= last; ++index) body += line(index) + "\r\n";
  return body;
}

/// The same page with the header names joined by "," and `option(i)` giving the fields of option
/// i, each quoted (`lookupOptionField`).
inline std::string lookupOptionsPage(const std::vector<std::string>& headers, std::int64_t total, std::int64_t from,
                                     std::int64_t limit,
                                     const std::function<std::vector<std::string>(std::int64_t)>& option) {
  std::string headerLine;
  for (std::size_t i = 0; i < headers.size(); ++i) headerLine += (i == 0 ? "" : ",") + headers[i];
  return lookupOptionsPageOfLines(headerLine, total, from, limit, [&option](std::int64_t index) {
    std::string line;
    const auto fields = option(index);
    for (std::size_t i = 0; i < fields.size(); ++i) line += (i == 0 ? "" : ",") + lookupOptionField(fields[i]);
    return line;
  });
}

}  // namespace omcore::testing
