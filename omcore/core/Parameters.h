#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "omcore/platform/Export.h"
#include "omcore/platform/URLComponents.h"

namespace omcore {

/// The name-value pairs a request service fills in, used as a request's query or as its form body
/// (`HTTPBody::parameters`).
///
/// Every item ever set stays in `queryItems()` in the order it was set, so a name set twice is sent
/// twice; `queryParamsDict()` holds the item set last under each name. Requests are built from
/// `queryItems()` only.
class OMCORE_API Parameters {
 public:
  Parameters() = default;

  /// Makes the item (name, value), stores it in the map under the name (replacing the item there)
  /// and appends it to the list. An absent value removes nothing: it adds an item without a value.
  void set(const std::string& name, std::optional<std::string> value);

  /// Appends every item of `other.queryItems()` in order, as `set` would; `other`'s map is not
  /// consulted.
  void appendParameters(const Parameters& other);

  const std::vector<URLQueryItem>& queryItems() const noexcept { return queryItems_; }
  const std::map<std::string, URLQueryItem>& queryParamsDict() const noexcept { return queryParamsDict_; }

  /// The text sent as a form body: for each item in order, the name exactly as it is, "=", and the
  /// value percent-encoded with `CharacterSet::urlQueryAllowed()` less "&" and "+" (so "=" stays);
  /// an item without a value, or whose value is not UTF-8, gives the name and "=" alone. Pieces are
  /// joined with "&"; no items give the empty text.
  std::string formBody() const;

  friend bool operator==(const Parameters&, const Parameters&) = default;

 private:
  std::vector<URLQueryItem> queryItems_;
  std::map<std::string, URLQueryItem> queryParamsDict_;
};

}  // namespace omcore
