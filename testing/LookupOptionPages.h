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
/// next one starts at `from + limit + 1`), cut at the last option. `option(i)` gives the fields of
/// option i. The header line comes with every page, also one past the end.
inline std::string lookupOptionsPage(const std::vector<std::string>& headers, std::int64_t total, std::int64_t from,
                                     std::int64_t limit,
                                     const std::function<std::vector<std::string>(std::int64_t)>& option) {
  std::string body;
  for (std::size_t i = 0; i < headers.size(); ++i) body += (i == 0 ? "" : ",") + headers[i];
  body += "\r\n";
  const std::int64_t last = std::min(total - 1, from + limit);
  for (std::int64_t index = std::max<std::int64_t>(from, 0); index <= last; ++index) {
    const auto fields = option(index);
    for (std::size_t i = 0; i < fields.size(); ++i) body += (i == 0 ? "" : ",") + lookupOptionField(fields[i]);
    body += "\r\n";
  }
  return body;
}

}  // namespace omcore::testing
