#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/platform/Export.h"

namespace omcore {

/// One name/value pair of a URL's query. `value` is absent for an item written without "=" ("?flag")
/// and empty for "?flag=".
struct OMCORE_API URLQueryItem {
  std::string name;
  std::optional<std::string> value;

  friend bool operator==(const URLQueryItem&, const URLQueryItem&) = default;
};

/// The parts of a URL (RFC 3986 URI reference: absolute or relative), read from a text or built up
/// piece by piece, with the behaviour hosts know from the phone platform's URL components.
///
/// Storage is percent-encoded. Each part has a decoded accessor (`path()`, `setPath()`, ...) and a
/// percent-encoded one (`percentEncodedPath()`, ...):
/// - a decoded setter percent-encodes with the part's set (`CharacterSet::urlPathAllowed()` for the
///   path, and so on); it throws `std::invalid_argument` when the text is not valid UTF-8;
/// - a percent-encoded setter stores the text as given after checking it: every "%" must start a
///   "%XX" escape and every other character must be one RFC 3986 admits in that part; otherwise it
///   throws `std::invalid_argument` and leaves the components unchanged;
/// - a decoded getter whose escapes decode to bytes that are not UTF-8 reads as absent (the path
///   as empty), as on the phone platform.
///
/// Absent and empty differ for every part except the path: "http://h?" has an empty query,
/// "http://h" none. The host of an IP literal keeps its brackets ("[::1]").
///
/// A plain value: copy it freely; concurrent reads of one object are safe.
class OMCORE_API URLComponents {
 public:
  /// Empty components: every part absent, the path empty. `string()` gives "".
  URLComponents() = default;

  /// Parses a URI reference strictly: fails (nullopt) on characters RFC 3986 does not admit where
  /// they appear (space, `"`, "<", ">", "{", "}", "|", "\", "^", "`", "[" or "]" outside an IP
  /// literal, control characters, any non-ASCII byte), on a "%" not followed by two hex digits, on a
  /// malformed IP literal, and on a port that is not digits or does not fit an `int`. An empty port
  /// ("http://h:/p") is accepted: the port reads as absent and the text comes back unchanged.
  /// "" parses to empty components.
  static std::optional<URLComponents> fromString(std::string_view text);

  /// The URL text the components form, or nullopt when they cannot form one that reads back as
  /// the same components (RFC 3986 section 4.2 and 5.3): a path not starting with "/" while an
  /// authority is present, a path starting with "//" without an authority, a first path segment
  /// holding ":" without a scheme, a host that is neither a name nor a valid IP literal. A user,
  /// password or port without a host gives an empty host ("//:8080").
  std::optional<std::string> string() const;
  /// The same text as `string()`: the library passes URLs around as their text.
  std::optional<std::string> url() const;

  /// Letters, digits, "+", "-" and "."; the first a letter. Setting anything else throws
  /// `std::invalid_argument`.
  const std::optional<std::string>& scheme() const noexcept { return scheme_; }
  void setScheme(std::optional<std::string> scheme);

  std::optional<std::string> user() const;
  void setUser(const std::optional<std::string>& user);
  const std::optional<std::string>& percentEncodedUser() const noexcept { return user_; }
  void setPercentEncodedUser(std::optional<std::string> user);

  std::optional<std::string> password() const;
  void setPassword(const std::optional<std::string>& password);
  const std::optional<std::string>& percentEncodedPassword() const noexcept { return password_; }
  void setPercentEncodedPassword(std::optional<std::string> password);

  std::optional<std::string> host() const;
  void setHost(const std::optional<std::string>& host);
  const std::optional<std::string>& percentEncodedHost() const noexcept { return host_; }
  void setPercentEncodedHost(std::optional<std::string> host);

  /// Absent when there is no port or the port is empty. Setting a negative port throws
  /// `std::invalid_argument`.
  std::optional<int> port() const;
  void setPort(std::optional<int> port);

  std::string path() const;
  void setPath(std::string_view path);
  const std::string& percentEncodedPath() const noexcept { return path_; }
  void setPercentEncodedPath(std::string path);

  std::optional<std::string> query() const;
  void setQuery(const std::optional<std::string>& query);
  const std::optional<std::string>& percentEncodedQuery() const noexcept { return query_; }
  void setPercentEncodedQuery(std::optional<std::string> query);

  std::optional<std::string> fragment() const;
  void setFragment(const std::optional<std::string>& fragment);
  const std::optional<std::string>& percentEncodedFragment() const noexcept { return fragment_; }
  void setPercentEncodedFragment(std::optional<std::string> fragment);

  /// The query split on "&", each item on its first "=", names and values percent-decoded ("+"
  /// stays "+"). Absent without a query; empty for an empty query. Items keep their order,
  /// duplicates included; an empty piece ("a&&b") is an item with an empty name and no value. A
  /// name or value whose escapes do not decode to UTF-8 reads as empty.
  std::optional<std::vector<URLQueryItem>> queryItems() const;
  /// Encodes each name and value with `CharacterSet::urlQueryAllowed()` less "&", "=" and "+", so
  /// those stay data, and joins the items with "&". An empty list gives an empty query ("?"),
  /// nullopt removes the query. Throws `std::invalid_argument` for text that is not valid UTF-8.
  void setQueryItems(const std::optional<std::vector<URLQueryItem>>& items);

  /// The same split without decoding.
  std::optional<std::vector<URLQueryItem>> percentEncodedQueryItems() const;
  /// Joins already-encoded items. Throws `std::invalid_argument` when a name or value is not valid
  /// percent-encoded query text, a name holds "&" or "=", or a value holds "&".
  void setPercentEncodedQueryItems(const std::optional<std::vector<URLQueryItem>>& items);

  friend bool operator==(const URLComponents&, const URLComponents&) = default;

 private:
  std::optional<std::string> scheme_;
  std::optional<std::string> user_;
  std::optional<std::string> password_;
  std::optional<std::string> host_;
  std::optional<std::string> port_;  // the digits as written; may be empty ("http://h:/")
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace omcore
