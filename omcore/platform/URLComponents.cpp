/*
 * Keeps a URL as separate parts in percent-encoded form and converts between them and text.
 * Parsing lets uriparser judge the grammar and then cuts the text at its delimiters; plain setters
 * encode, the percent-encoded ones check and store what they get, and the plain getters decode on
 * the way out. A setter looks at its own part only, so parts that do not fit together are found
 * when string() joins them and parses the result again. Bad setter input throws a UsageError,
 * while text that is no URL, or parts that form none, give nullopt.
 */
#include "omcore/platform/URLComponents.h"

#include <uriparser/Uri.h>

#include <charconv>
#include <stdexcept>

#include "omcore/platform/PercentEncoding.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

// What RFC 3986 admits in each part besides "%XX" escapes. These check percent-encoded input; the
// sets an encoder uses (CharacterSet::url...Allowed) may be narrower.
constexpr std::string_view kUnreservedAndSubDelims =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=";

// Each set is built on first use, so none depends on the order in which static objects are
// initialised. A user may not hold ":", because the first colon ends it: user "a:b" with password
// "c" would read back as user "a", password "b:c".
const CharacterSet& userGrammar() {
  static const CharacterSet set(kUnreservedAndSubDelims);
  return set;
}
const CharacterSet& passwordGrammar() {
  static const CharacterSet set = CharacterSet(kUnreservedAndSubDelims).inserting(':');
  return set;
}
// The colon and brackets are for IP literals such as "[::1]". The check is loose: "a:80" passes
// here, but string() refuses it because it reads back as host "a" and port 80.
const CharacterSet& hostGrammar() {
  static const CharacterSet set = CharacterSet(kUnreservedAndSubDelims).inserting(":[]");
  return set;
}
// "?" and "#" stay out because they would end the path.
const CharacterSet& pathGrammar() {
  static const CharacterSet set = CharacterSet(kUnreservedAndSubDelims).inserting(":@/");
  return set;
}
// Also serves fragments, which admit the same characters; "#" is in neither.
const CharacterSet& queryGrammar() {
  static const CharacterSet set = CharacterSet(kUnreservedAndSubDelims).inserting(":@/?");
  return set;
}
// Names and values of query items: "&", "=" and "+" are escaped so they cannot be read as
// separators (or, by servers that follow HTML forms, as a space).
const CharacterSet& queryItemAllowed() {
  static const CharacterSet set = CharacterSet::urlQueryAllowed().removing("&=+");
  return set;
}

// A letter must come first, then letters, digits, "+", "-" or ".". Explicit ranges keep the answer
// independent of the locale.
bool isValidScheme(std::string_view scheme) {
  if (scheme.empty()) return false;
  auto isAlpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!isAlpha(scheme.front())) return false;
  for (char c : scheme) {
    if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// Full RFC 3986 grammar check of a URI reference (including IP literals), done by uriparser.
bool isURIReference(std::string_view text) {
  // The empty reference is valid, and a default string_view has a null data(), which is thus kept
  // from the parser.
  if (text.empty()) return true;
  UriUriA uri;
  const char* errorPos = nullptr;
  if (uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &errorPos) != URI_SUCCESS) {
    return false;
  }
  // Only the verdict is needed, but a successful parse allocates memory that must be released.
  uriFreeUriMembersA(&uri);
  return true;
}

// Throws before the caller assigns, so a setter that fails leaves its part unchanged. The part
// name is used only in the message.
std::string encodeOrThrow(std::string_view text, const CharacterSet& allowed, const char* part) {
  auto encoded = addingPercentEncoding(text, allowed);
  if (!encoded) throw Error(UsageError{std::string("URLComponents: the ") + part + " is not valid UTF-8"});
  return std::move(*encoded);
}

// An absent part stays absent and an empty one stays empty; the two differ in the text, as "x" and
// "x?" do.
std::optional<std::string> encodeOptional(const std::optional<std::string>& text, const CharacterSet& allowed,
                                          const char* part) {
  if (!text) return std::nullopt;
  return encodeOrThrow(*text, allowed, part);
}

void checkEncoded(const std::optional<std::string>& text, const CharacterSet& grammar, const char* part) {
  if (text && !detail::isPercentEncodedWithin(*text, grammar)) {
    throw Error(UsageError{std::string("URLComponents: invalid percent-encoded ") + part});
  }
}

// The result is nullopt both for an absent part and for one that cannot be decoded.
std::optional<std::string> decodeOptional(const std::optional<std::string>& encoded) {
  if (!encoded) return std::nullopt;
  return removingPercentEncoding(*encoded);
}

// All characters must be used and the number must fit an int: "8080" gives 8080, while "80a", ""
// and "99999999999" give nullopt.
std::optional<int> parsePort(std::string_view digits) {
  int value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Splits at each "&" and then at the first "=" only: "a=1&b&c=x=y" gives a with "1", b without a
// value, and c with "x=y". An empty query gives no items, not one with an empty name.
std::vector<URLQueryItem> splitQuery(std::string_view query) {
  std::vector<URLQueryItem> items;
  if (query.empty()) return items;
  std::size_t start = 0;
  while (true) {
    std::size_t end = query.find('&', start);
    std::string_view piece = query.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) {
      items.push_back({std::string(piece), std::nullopt});
    } else {
      items.push_back({std::string(piece.substr(0, equals)), std::string(piece.substr(equals + 1))});
    }
    if (end == std::string_view::npos) break;
    // After a trailing "&" start equals the size, which find and substr both accept; the last
    // piece is then empty and becomes an item with an empty name.
    start = end + 1;
  }
  return items;
}

// A value that is present but empty writes "a=", an absent one writes "a", matching what
// splitQuery reads.
std::string joinQuery(const std::vector<URLQueryItem>& items) {
  std::string query;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) query.push_back('&');
    query += items[i].name;
    if (items[i].value) {
      query.push_back('=');
      query += *items[i].value;
    }
  }
  return query;
}

}  // namespace

std::optional<URLComponents> URLComponents::fromString(std::string_view text) {
  if (!isURIReference(text)) return std::nullopt;

  // The text is a valid URI reference, so RFC 3986 Appendix B's split is exact: a scheme cannot
  // hold "/?#", a relative reference's first segment cannot hold ":", userinfo and host cannot
  // hold "@", and a host outside brackets cannot hold ":".
  URLComponents result;
  std::string_view rest = text;

  std::size_t schemeEnd = rest.find_first_of(":/?#");
  // The colon must come before any "/", "?" or "#": in "a/b:c" the slash is found first, so there
  // is no scheme.
  if (schemeEnd != std::string_view::npos && rest[schemeEnd] == ':') {
    result.scheme_ = std::string(rest.substr(0, schemeEnd));
    rest.remove_prefix(schemeEnd + 1);
  }

  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    std::size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    // Uses the size of the piece, since authorityEnd is npos when nothing follows the authority.
    rest.remove_prefix(authority.size());

    if (std::size_t at = authority.find('@'); at != std::string_view::npos) {
      std::string_view userinfo = authority.substr(0, at);
      authority.remove_prefix(at + 1);
      std::size_t colon = userinfo.find(':');
      result.user_ = std::string(userinfo.substr(0, colon));
      // "u:@h" has an empty password and "u@h" has none.
      if (colon != std::string_view::npos) result.password_ = std::string(userinfo.substr(colon + 1));
    }
    // Colons inside brackets belong to the host: in "[::1]:80" the "]" is at 4, so hostEnd is 5
    // and ":80" remains. The grammar check above guarantees the closing bracket.
    std::size_t hostEnd = authority.starts_with('[') ? authority.find(']') + 1 : authority.find(':');
    std::string_view host = authority.substr(0, hostEnd);
    authority.remove_prefix(host.size());
    result.host_ = std::string(host);
    if (authority.starts_with(':')) {
      std::string_view port = authority.substr(1);
      if (!port.empty() && !parsePort(port)) return std::nullopt;
      result.port_ = std::string(port);
    }
  }

  std::size_t pathEnd = rest.find_first_of("?#");
  result.path_ = std::string(rest.substr(0, pathEnd));
  rest.remove_prefix(result.path_.size());

  if (rest.starts_with('?')) {
    std::size_t queryEnd = rest.find('#');
    // The count leaves out the "?": in "?a=1#f" the "#" is at 4, so 3 characters from index 1 give
    // "a=1".
    result.query_ = std::string(rest.substr(1, queryEnd == std::string_view::npos ? queryEnd : queryEnd - 1));
    rest.remove_prefix(1 + result.query_->size());
  }
  if (rest.starts_with('#')) result.fragment_ = std::string(rest.substr(1));
  return result;
}

std::optional<std::string> URLComponents::url() const { return string(); }

std::optional<std::string> URLComponents::string() const {
  // The parts the text will carry: an authority is written when any of its parts is present, with
  // an empty host and user where they are missing.
  URLComponents expected = *this;
  const bool hasAuthority = user_ || password_ || host_ || port_;
  // Parsing sets a host, possibly empty, whenever it sees "//", so the expected parts need one too
  // or the comparison below would fail. The same goes for the user when only a password is set,
  // written as ":p@".
  if (hasAuthority && !expected.host_) expected.host_ = "";
  if (password_ && !expected.user_) expected.user_ = "";

  std::string text;
  if (scheme_) text += *scheme_ + ":";
  if (hasAuthority) {
    text += "//";
    if (expected.user_) {
      text += *expected.user_;
      if (password_) text += ":" + *password_;
      text += "@";
    }
    text += *expected.host_;
    if (port_) text += ":" + *port_;
  }
  text += path_;
  if (query_) text += "?" + *query_;
  if (fragment_) text += "#" + *fragment_;

  // The text is a URL only if it reads back as these very parts: this rejects every case where a
  // part would spill into its neighbour (a path "x" after a host, a path "//x" without one, "a:b"
  // without a scheme) as well as hosts that are not valid names or IP literals.
  auto reread = fromString(text);
  if (!reread || *reread != expected) return std::nullopt;
  return text;
}

// nullopt removes the scheme. A valid one is kept in the case it was given.
void URLComponents::setScheme(std::optional<std::string> scheme) {
  if (scheme && !isValidScheme(*scheme)) throw Error(UsageError{"URLComponents: invalid scheme"});
  scheme_ = std::move(scheme);
}

std::optional<std::string> URLComponents::user() const { return decodeOptional(user_); }
void URLComponents::setUser(const std::optional<std::string>& user) {
  user_ = encodeOptional(user, CharacterSet::urlUserAllowed(), "user");
}
// The value is already encoded, so it is checked and stored as it is; encoding it again would turn
// "%20" into "%2520".
void URLComponents::setPercentEncodedUser(std::optional<std::string> user) {
  checkEncoded(user, userGrammar(), "user");
  user_ = std::move(user);
}

std::optional<std::string> URLComponents::password() const { return decodeOptional(password_); }
void URLComponents::setPassword(const std::optional<std::string>& password) {
  password_ = encodeOptional(password, CharacterSet::urlPasswordAllowed(), "password");
}
void URLComponents::setPercentEncodedPassword(std::optional<std::string> password) {
  checkEncoded(password, passwordGrammar(), "password");
  password_ = std::move(password);
}

std::optional<std::string> URLComponents::host() const { return decodeOptional(host_); }
void URLComponents::setHost(const std::optional<std::string>& host) {
  host_ = encodeOptional(host, CharacterSet::urlHostAllowed(), "host");
}
void URLComponents::setPercentEncodedHost(std::optional<std::string> host) {
  checkEncoded(host, hostGrammar(), "host");
  host_ = std::move(host);
}

// An absent port and an empty one both give nullopt here, though string() writes the colon for the
// empty one.
std::optional<int> URLComponents::port() const {
  if (!port_ || port_->empty()) return std::nullopt;
  return parsePort(*port_);
}
void URLComponents::setPort(std::optional<int> port) {
  if (port && *port < 0) throw Error(UsageError{"URLComponents: negative port"});
  port_ = port ? std::optional<std::string>(std::to_string(*port)) : std::nullopt;
}

// The path is never absent, so one that cannot be decoded gives an empty string instead of
// nullopt.
std::string URLComponents::path() const { return removingPercentEncoding(path_).value_or(std::string()); }
void URLComponents::setPath(std::string_view path) { path_ = encodeOrThrow(path, CharacterSet::urlPathAllowed(), "path"); }
// Whether the path fits its neighbours is not checked here: "x" is accepted even with a host set,
// and string() then gives nullopt.
void URLComponents::setPercentEncodedPath(std::string path) {
  if (!detail::isPercentEncodedWithin(path, pathGrammar())) {
    throw Error(UsageError{"URLComponents: invalid percent-encoded path"});
  }
  path_ = std::move(path);
}

std::optional<std::string> URLComponents::query() const { return decodeOptional(query_); }
void URLComponents::setQuery(const std::optional<std::string>& query) {
  query_ = encodeOptional(query, CharacterSet::urlQueryAllowed(), "query");
}
void URLComponents::setPercentEncodedQuery(std::optional<std::string> query) {
  checkEncoded(query, queryGrammar(), "query");
  query_ = std::move(query);
}

std::optional<std::string> URLComponents::fragment() const { return decodeOptional(fragment_); }
void URLComponents::setFragment(const std::optional<std::string>& fragment) {
  fragment_ = encodeOptional(fragment, CharacterSet::urlFragmentAllowed(), "fragment");
}
void URLComponents::setPercentEncodedFragment(std::optional<std::string> fragment) {
  checkEncoded(fragment, queryGrammar(), "fragment");
  fragment_ = std::move(fragment);
}

// No query gives nullopt, while an empty one gives an empty list.
std::optional<std::vector<URLQueryItem>> URLComponents::percentEncodedQueryItems() const {
  if (!query_) return std::nullopt;
  return splitQuery(*query_);
}

// Splitting comes before decoding, so an escaped separator stays inside its item: "a%26b=1" is one
// item named "a&b". Decoded first, it would fall apart into "a" and "b=1".
std::optional<std::vector<URLQueryItem>> URLComponents::queryItems() const {
  auto items = percentEncodedQueryItems();
  if (!items) return std::nullopt;
  for (auto& item : *items) {
    // A name that cannot be decoded becomes empty, but its item stays, so count and order match
    // the encoded items.
    item.name = removingPercentEncoding(item.name).value_or(std::string());
    if (item.value) item.value = removingPercentEncoding(*item.value).value_or(std::string());
  }
  return items;
}

// nullopt removes the query, while an empty list leaves an empty one, written as a bare "?".
void URLComponents::setQueryItems(const std::optional<std::vector<URLQueryItem>>& items) {
  if (!items) {
    query_.reset();
    return;
  }
  std::vector<URLQueryItem> encoded;
  encoded.reserve(items->size());
  for (const auto& item : *items) {
    encoded.push_back({encodeOrThrow(item.name, queryItemAllowed(), "query item name"),
                       encodeOptional(item.value, queryItemAllowed(), "query item value")});
  }
  // Assigned only after every item has been encoded, so a throw leaves the old query in place.
  query_ = joinQuery(encoded);
}

void URLComponents::setPercentEncodedQueryItems(const std::optional<std::vector<URLQueryItem>>& items) {
  if (!items) {
    query_.reset();
    return;
  }
  for (const auto& item : *items) {
    // The query grammar admits "&" and "=", so they need a check of their own: either one in a
    // name would move the split.
    if (!detail::isPercentEncodedWithin(item.name, queryGrammar()) ||
        item.name.find_first_of("&=") != std::string::npos) {
      throw Error(UsageError{"URLComponents: invalid percent-encoded query item name"});
    }
    // "=" is allowed in a value because splitQuery cuts at the first one only; "&" would start a
    // new item.
    if (item.value && (!detail::isPercentEncodedWithin(*item.value, queryGrammar()) ||
                       item.value->find('&') != std::string::npos)) {
      throw Error(UsageError{"URLComponents: invalid percent-encoded query item value"});
    }
  }
  query_ = joinQuery(*items);
}

}  // namespace omcore
