#include "omcore/app/FormQueryParserUtil.h"

#include <utility>

#include "omcore/platform/PercentEncoding.h"

namespace omcore {

namespace {

/// `text` with every `from` replaced by `to`, scanning left to right over the original text.
std::string replacingAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  result.reserve(text.size());
  std::size_t start = 0;
  while (true) {
    const auto found = text.find(from, start);
    if (found == std::string_view::npos) break;
    result.append(text.substr(start, found - start));
    result.append(to);
    start = found + from.size();
  }
  result.append(text.substr(start));
  return result;
}

}  // namespace

Parameters FormQueryParserUtil::fetchQueryStringParameters(std::string_view queryString) {
  // The escaped angle brackets become percent escapes, so decoding the value turns them back.
  const auto query =
      replacingAll(replacingAll(queryString, ":orvo-ampersand:lt;", "%3C"), ":orvo-ampersand:gt;", "%3E");
  Parameters parameters;
  std::size_t start = 0;
  while (start <= query.size()) {
    auto end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string_view part(query.data() + start, end - start);
    start = end + 1;
    if (part.starts_with("recLinkID=") || part.starts_with("viewLinkName=")) continue;
    // The value is everything after the first "=", so a value may itself hold "=".
    const auto equals = part.find('=');
    if (equals == std::string_view::npos) continue;
    auto value = removingPercentEncoding(part.substr(equals + 1));
    if (!value) continue;
    parameters.set(std::string(part.substr(0, equals)), std::move(value));
  }
  return parameters;
}

std::optional<std::map<std::string, std::string>> FormQueryParserUtil::fetchQueryStringParametersMap(
    std::string_view queryString) {
  const auto parameters = fetchQueryStringParameters(queryString);
  std::map<std::string, std::string> map;
  for (const auto& [name, item] : parameters.queryParamsDict()) {
    if (item.value) map.emplace(name, *item.value);
  }
  if (map.empty()) return std::nullopt;
  return map;
}

}  // namespace omcore
