/*
 * Keeps name-value pairs in an ordered list and in a map by name, and writes the list out as form
 * text. Both containers are filled by set alone, which appendParameters also goes through, so they
 * stay in step.
 */
#include "omcore/core/Parameters.h"

#include "omcore/platform/PercentEncoding.h"

namespace omcore {

void Parameters::set(const std::string& name, std::optional<std::string> value) {
  URLQueryItem item{name, std::move(value)};
  queryParamsDict_.insert_or_assign(name, item);
  // Moving is possible only here, after the map has taken its own copy.
  queryItems_.push_back(std::move(item));
}

void Parameters::appendParameters(const Parameters& other) {
  // Copy first: `other` may be this very object.
  const std::vector<URLQueryItem> items = other.queryItems_;
  for (const auto& item : items) set(item.name, item.value);
}

std::string Parameters::formBody() const {
  // A raw "&" inside a value would start a new pair, and form decoders read "+" as a space.
  static const CharacterSet valueAllowed = CharacterSet::urlQueryAllowed().removing("&+");
  std::string body;
  bool first = true;
  for (const auto& item : queryItems_) {
    if (!first) body += '&';
    first = false;
    body += item.name;
    body += '=';
    if (!item.value) continue;
    if (auto encoded = addingPercentEncoding(*item.value, valueAllowed)) body += *encoded;
  }
  return body;
}

}  // namespace omcore
