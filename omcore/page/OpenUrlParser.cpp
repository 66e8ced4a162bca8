/*
 * Rewrites a link text into one absolute link on the platform URL, then tries it against an
 * ordered list of patterns to decide what it opens. `parse` runs the two stages in that order,
 * because classification turns away a text that does not begin with a platform host. Normalisation
 * can call itself for a link wrapped in another, and a depth counter ends that recursion.
 * Classification needs the host for its check first and removes it afterwards, so the patterns see
 * only path, query and fragment. The methods are const or static and work from the fields set at
 * construction.
 */
#include "omcore/page/OpenUrlParser.h"

#include <stdexcept>
#include <utility>

#include "omcore/app/Application.h"
#include "omcore/core/SDKManager.h"
#include "omcore/core/internal/HostEnvironment.h"
#include "omcore/page/internal/OpenUrlClassifiers.h"
#include "omcore/page/internal/OpenUrlRegex.h"
#include "omcore/page/PlatformHosts.h"
#include "omcore/platform/Bundle.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/PercentEncoding.h"

namespace omcore {

using detail::openUrlAllMatches;
using detail::openUrlFirstMatch;
using detail::openUrlRegexLiteral;
using detail::replaceAll;

namespace {

// Script wrappers and web-view base links each run the normalisation again on what they wrap; a
// link nested deeper than this is left as it is (and classifies as unknown).
constexpr int kMaxNormalizationDepth = 8;

// Runs in the constructor only when the caller gave no platform URL. An exception that
// `rethrowIfNotAFailure` does not pass on ends as the empty text, which the methods below test for
// before they build on the URL.
std::string platformURLFromConfiguration() {
  try {
    auto manager = SDKManager::shared();
    if (!manager) return {};
    return manager->configuration().mintaraURL;
  } catch (...) {
    detail::rethrowIfNotAFailure();
    return {};
  }
}

}  // namespace

// MARK: construction

OpenUrlParser::OpenUrlParser(std::string urlString, WindowType windowType,
                             std::shared_ptr<const ApplicationProtocol> application,
                             std::optional<std::string> mintaraURL, std::optional<Target> target,
                             std::optional<WindowType> defaultWindowType, bool isToRetainQuery,
                             std::optional<EnvironmentInfo> environmentInfo)
    : urlString_(std::move(urlString)),
      application_(std::move(application)),
      windowType_(std::move(windowType)),
      mintaraURL_(mintaraURL ? std::move(*mintaraURL) : platformURLFromConfiguration()),
      target_(target.value_or(Target::Mintara)),
      defaultWindowType_(std::move(defaultWindowType)),
      isToRetainQuery_(isToRetainQuery),
      environmentInfo_(std::move(environmentInfo)) {}

// Hands over to the private constructor. Each member of `o` is moved at most once, so the
// unspecified order in which arguments are evaluated does no harm.
OpenUrlParser::OpenUrlParser(WithWindowString o)
    : OpenUrlParser(std::move(o.urlString), WindowType(o.windowString, std::nullopt, std::nullopt),
                    std::move(o.application), std::move(o.mintaraURL), o.target, std::move(o.defaultWindowtype),
                    o.isToRetainQuery, std::move(o.environmentInfo)) {}

OpenUrlParser::OpenUrlParser(WithWindowType o)
    : OpenUrlParser(std::move(o.urlString), std::move(o.windowType), std::move(o.application),
                    std::move(o.mintaraURL), o.target, std::move(o.defaultWindowtype), o.isToRetainQuery,
                    std::move(o.environmentInfo)) {}

std::string OpenUrlParser::appLinkName() const { return application_ ? application_->appLinkName() : std::string(); }

std::string OpenUrlParser::workSpaceName() const { return application_ ? application_->workSpaceName() : std::string(); }

ApplicationInfo OpenUrlParser::callerApplicationInfo() const { return ApplicationInfo(appLinkName(), workSpaceName()); }

OpenUrlType OpenUrlParser::unknownType() const { return OpenUrlType::unknown(callerApplicationInfo()); }

// MARK: parse

OpenUrlTask OpenUrlParser::parse() const {
  // The original text is kept as well, since the task carries both it and the normalised one.
  std::string normalizedString = getNormalized(urlString_);
  UrlTypeResult classified = getUrlType(normalizedString);

  WindowType window = windowType_;
  // "om_LoadIn" only redirects a link meant for the same window; any other window the caller asked
  // for stands. "embed-panel" gives the iframe "panel".
  if (windowType_.kind() == WindowType::Case::sameWindow && classified.loadIn) {
    window = WindowType::iframe(replaceAll(*classified.loadIn, "embed-", ""));
  }
  // An environment named by the link itself goes before the one given at construction.
  std::optional<EnvironmentInfo> environment =
      classified.environmentInfo ? classified.environmentInfo : environmentInfo_;
  return OpenUrlTask(urlString_, std::move(window), std::move(normalizedString), std::move(classified.urlType),
                     defaultWindowType_, isToRetainQuery_, std::move(environment));
}

// Reuses the target already classified in `parsed`, so nothing is normalised or matched a second
// time.
OpenUrlTask OpenUrlParser::inFrame(const OpenUrlTask& parsed, WindowType frame) {
  return OpenUrlTask(parsed.originalString(), std::move(frame), parsed.normalizedString(), parsed.urlType(),
                     std::nullopt, false, std::nullopt);
}

// MARK: normalisation

std::string OpenUrlParser::getNormalized(const std::string& from) const { return normalized(from, 0); }

std::string OpenUrlParser::normalized(const std::string& from, int depth) const {
  // Depths 0 to 8 are worked on and depth 9 returns its text untouched. The length is tested at
  // each level, because putting the platform URL into a link can make it longer.
  if (from.size() > maximumLinkLength || depth > kMaxNormalizationDepth) return from;
  std::string s = from;

  // One pair of single quotes around the whole text.
  if (auto m = openUrlFirstMatch(R"(^'(.*)?'$)", s, true)) s = m->text(1);

  // "...#script:page.open("<link>", ...)": the wrapped link is what counts.
  if (auto m = openUrlFirstMatch(R"(^(?:.*?)#(?:(?i)script:page.open\("(.*)?"(?:,(?:.*))?\)))", s, true)) {
    // The inner link comes back normalised and still passes through the steps below at this level,
    // so those steps have to accept a link that is already absolute.
    s = normalized(m->text(1), depth + 1);
  }

  s = getNormalizedShortUrl(s);
  s = getNormalizeEndHash(s);
  s = appURI(s, depth);
  return getNormalizeMintaraUrl(s);
}

std::string OpenUrlParser::getNormalizedShortUrl(const std::string& from) const {
  auto m = openUrlFirstMatch(R"(^(?:\w+:\/\/)?(?:[^\/#]*?)(?:\/)?#(.*)$)", from, true);
  if (!m) return from;
  std::string segment;
  // Any other selected environment adds no segment. `checkForEnvironment` later takes the segment
  // out again and turns it into an `EnvironmentInfo`.
  if (auto environment = detail::hostSelectedEnvironment()) {
    if (*environment == Environment::stage) segment = "/environment/stage";
    if (*environment == Environment::development) segment = "/environment/development";
  }
  return mintaraURL_ + "/" + workSpaceName() + segment + "/" + appLinkName() + "/#" + m->text(1);
}

// The longer forms are tested first, because each contains a shorter one. If "#/" were replaced
// before "/#/" was looked for, "a/#/b" would become "a//#b" instead of "a/#b"; the test for "/#"
// likewise keeps "a/#b" from getting a second slash.
std::string OpenUrlParser::getNormalizeEndHash(const std::string& from) const {
  if (from.find("/#/") != std::string::npos) return replaceAll(from, "/#/", "/#");
  if (from.find("#/") != std::string::npos) return replaceAll(from, "#/", "/#");
  if (from.find("/#") != std::string::npos) return from;
  if (from.find('#') != std::string::npos) return replaceAll(from, "#", "/#");
  return from;
}

std::string OpenUrlParser::getNormalizeAppURI(const std::string& from) const { return appURI(from, 0); }

std::string OpenUrlParser::appURI(const std::string& from, int depth) const {
  auto m = openUrlFirstMatch(R"(^(applewebdata:\/\/(.*?))\/(.*))", from, true);
  if (!m || !m->groups[1]) return from;
  std::string rebased = from;
  rebased.replace(m->groups[1]->begin, m->groups[1]->end - m->groups[1]->begin, mintaraURL_);
  // The depth grows here too; otherwise a platform URL that itself matched the pattern would
  // recurse without end.
  return normalized(rebased, depth + 1);
}

std::optional<std::string> OpenUrlParser::checkForNewDomainUrl(const std::string& for_) const {
  auto components = URLComponents::fromString(for_);
  if (!components) return std::nullopt;
  auto host = components->host();
  if (!host || host->empty()) return std::nullopt;
  // The host is returned as the link spells it, though letter case is ignored in the comparison.
  if (detail::equalsIgnoringASCIICase(*host, PlatformHosts::alternateHost())) return host;
  return std::nullopt;
}

std::string OpenUrlParser::getNormalizeMintaraUrl(const std::string& from) const {
  std::string s = from;
  // With an empty platform URL the link is left alone here, since moving it would drop its host
  // and put nothing in its place.
  if (checkForNewDomainUrl(s) && !mintaraURL_.empty()) {
    // Same path, query and fragment on the platform URL; the alternate host's port and user
    // information do not carry over.
    auto components = URLComponents::fromString(s);
    // The parts are copied in their percent-encoded form. Decoded, a "%2F" inside a segment would
    // turn into a path separator.
    std::string moved = mintaraURL_ + components->percentEncodedPath();
    if (components->percentEncodedQuery()) moved += "?" + *components->percentEncodedQuery();
    if (components->percentEncodedFragment()) moved += "#" + *components->percentEncodedFragment();
    s = std::move(moved);
  }

  // The host part may carry a port, as the configured platform URL may.
  auto m = openUrlFirstMatch(R"(^((?:\w+:\/\/)?(?:[a-z0-9\-._~%]+(?::[0-9]+)?)?)\/(?:.*?)(\/(?:#)?)?$)", s, true);
  if (!m) return s;
  const auto& prefix = m->groups[1];
  // Copied before `s` is edited. The offsets in `prefix` also refer to the text as it was matched,
  // so only one replacement may use them.
  const std::string ending = m->text(2);
  if (prefix && !prefix->text.empty()) {
    if (isMintaraCompatibleUrl(s)) {
      s.replace(prefix->begin, prefix->end - prefix->begin, mintaraURL_);
    }
  } else {
    s = mintaraURL_ + s;
  }
  if (!ending.empty() && s.size() >= ending.size()) s.erase(s.size() - ending.size());
  return s;
}

// MARK: platform links

std::optional<std::string> OpenUrlParser::externalURLScheme() {
  // Each level of the property list is checked for its type and for being empty before its first
  // element is read, so a missing or oddly shaped entry gives nothing.
  auto types = Bundle::main().objectForInfoDictionaryKey("CFBundleURLTypes");
  if (!types) return std::nullopt;
  const auto* list = types->getIf<PropertyValue::Array>();
  if (!list || list->empty()) return std::nullopt;
  const auto* first = list->front().getIf<PropertyValue::Dictionary>();
  if (!first) return std::nullopt;
  auto schemes = first->find("CFBundleURLSchemes");
  if (schemes == first->end()) return std::nullopt;
  const auto* schemeList = schemes->second.getIf<PropertyValue::Array>();
  if (!schemeList || schemeList->empty()) return std::nullopt;
  const auto* scheme = schemeList->front().getIf<std::string>();
  if (!scheme) return std::nullopt;
  return *scheme;
}

namespace {

/// "scheme://host" as an exact pattern, with an optional "www." before the host.
std::string exactPlatformURLPattern(const std::string& url) {
  auto separator = url.find("://");
  if (separator == std::string::npos) return "(?:www\\.)?" + openUrlRegexLiteral(url);
  return openUrlRegexLiteral(url.substr(0, separator + 3)) + "(?:www\\.)?" +
         openUrlRegexLiteral(url.substr(separator + 3));
}

}  // namespace

bool OpenUrlParser::isMintaraCompatibleUrl(const std::string& url) const {
  // The whole host must be one of ours: the match ends where the host ends (before a path, query
  // or fragment, or at the end of the text). The platform URL is matched literally.
  std::string alternatives = "(?:[a-z][a-z0-9+\\-.]*:\\/\\/)?(?:www\\.)?" + PlatformHosts::hostFamilyPattern();
  // An empty platform URL would add an alternative that fits zero characters, and a bare path such
  // as "/acme/shop" would then count as a platform link.
  if (!mintaraURL_.empty()) {
    alternatives += "|" + exactPlatformURLPattern(mintaraURL_);
    if (auto scheme = externalURLScheme(); scheme && !scheme->empty()) {
      alternatives += "|" + exactPlatformURLPattern(replaceAll(mintaraURL_, "https", *scheme));
    }
  }
  std::string pattern = "^(?i)(?:" + alternatives + ")(?![^\\/?#])";
  return openUrlFirstMatch(pattern, url, true).has_value();
}

// MARK: classification

OpenUrlParser::EnvironmentCheck OpenUrlParser::checkForEnvironment(const URLComponents& from) {
  EnvironmentCheck result{from, std::nullopt};
  const std::string& path = from.percentEncodedPath();
  const std::pair<const char*, Environment> segments[] = {
      {"/environment/development/", Environment::development},
      {"/environment/stage/", Environment::stage},
  };
  // At most one environment is taken, with development tried first. "/acme/environment/stage/shop"
  // becomes "/acme/shop" with stage. The segment includes its closing slash, so a path that ends
  // in "/environment/stage" is left as it is.
  for (const auto& [segment, environment] : segments) {
    if (path.find(segment) == std::string::npos) continue;
    try {
      result.componentURL.setPercentEncodedPath(replaceAll(path, segment, "/"));
    } catch (const Error& error) {  // a value URLComponents refuses
      // A refused path counts as no environment and the link is returned unchanged; other errors
      // go on to the caller.
      if (!error.is<UsageError>()) throw;
      return EnvironmentCheck{from, std::nullopt};
    }
    result.environmentInfo = EnvironmentInfo{environment, std::nullopt};
    break;
  }
  return result;
}

std::optional<std::string> OpenUrlParser::checkForOmLoadIn(const URLComponents& from) {
  std::optional<std::vector<URLQueryItem>> items = from.queryItems();
  // The fragment is read only when there is no query at all; a query without "om_LoadIn" does not
  // lead to it. For "/acme/shop/#Form:Orders?om_LoadIn=embed-panel" the fragment is parsed as a
  // link of its own, and its query holds the parameter.
  if (!items) {
    auto fragment = from.fragment();
    if (!fragment) return std::nullopt;
    auto fragmentURL = URLComponents::fromString(*fragment);
    if (!fragmentURL) return std::nullopt;
    items = fragmentURL->queryItems();
    if (!items) return std::nullopt;
  }
  // The name is compared exactly, letter case included, and the first match decides.
  for (const URLQueryItem& item : *items) {
    if (item.name == "om_LoadIn") return item.value;
  }
  return std::nullopt;
}

OpenUrlParser::UrlTypeResult OpenUrlParser::getUrlType(const std::string& for_) const {
  const std::string& s = for_;
  // Tested again although `normalized` has the same limit, because that method returns an overlong
  // text unchanged and this one can be called directly.
  if (s.size() > maximumLinkLength) return {unknownType(), std::nullopt, std::nullopt};

  std::optional<URLComponents> components = URLComponents::fromString(s);
  bool encoded = false;
  if (!components) {
    // A second attempt for texts with characters `URLComponents` refuses, such as spaces.
    // `encoded` records that the escapes were added here and must be undone before matching.
    if (auto escaped = addingPercentEncoding(s, CharacterSet::urlQueryAllowed())) {
      components = URLComponents::fromString(*escaped);
      encoded = true;
    }
  }
  // The check needs scheme and host, so it has to come before they are cleared below. It reads `s`
  // itself, not the escaped copy.
  if (!components || !isMintaraCompatibleUrl(s)) return {unknownType(), std::nullopt, std::nullopt};

  components->setScheme(std::nullopt);
  components->setPercentEncodedUser(std::nullopt);
  components->setPercentEncodedPassword(std::nullopt);
  components->setPercentEncodedHost(std::nullopt);
  components->setPort(std::nullopt);

  EnvironmentCheck environment = checkForEnvironment(*components);
  std::optional<std::string> loadIn = checkForOmLoadIn(*components);

  std::string path = s;
  if (auto text = environment.componentURL.string()) {
    // Only a text escaped above is decoded. Decoding any other would also undo the escapes the
    // link came with, and its "%2F" would read as a separator.
    if (!encoded) {
      path = *text;
    } else if (auto decoded = removingPercentEncoding(*text)) {
      path = *decoded;
    }
  }

  auto holds = [&path](const char* pattern) { return openUrlFirstMatch(pattern, path, false).has_value(); };
  const std::optional<EnvironmentInfo>& env = environment.environmentInfo;
  auto result = [&](OpenUrlType type) { return UrlTypeResult{std::move(type), env, loadIn}; };

  // The first test that passes decides, so moving a line changes the result for any link that two
  // patterns fit.
  if (holds(detail::kScriptPattern)) return result(getOpenUrlTypeScriptUrlString(path));
  if (holds(detail::kPrintPDFPattern)) return result(getOpenUrlTypePrintPDFUrlString(path, env));
  if (holds(detail::kFileServicePattern)) return result(getOpenUrlTypeFileUploadUrlString(path));
  if (isFileDownloadUrl(path)) return result(getOpenUrlTypeFileDownloadUrlString(path));
  if (holds(detail::kRecordSummaryPattern)) return result(getOpenUrlTypeRecordSummaryUrlString(path));
  if (holds(detail::kRecordPrintPattern)) return result(getOpenUrlTypeRecordPrintUrlString(path));
  if (holds(detail::kRecordEditPattern)) return result(getOpenUrlTypeRecordEditUrlString(path, env));
  if (holds(detail::kEmbedComponentPattern)) return result(getOpenUrlTypeEmbedComponentUrlString(path, env));
  if (holds(detail::kApplicationPattern)) return result(getOpenUrlTypeApplicationUrlString(path));
  if (holds(detail::kComponentPattern)) return result(getOpenUrlTypeComponentUrlString(path, env));
  if (holds(detail::kOldComponentPattern)) return result(getOpenUrlTypeOldComponentUrlString(path, env));
  if (holds(detail::kJoinedComponentPattern)) return result(getOpenUrlTypeEmbedComponentLinkUrlString(path, env));
  // Unlike the early returns above, this keeps the environment and "om_LoadIn", so `parse` still
  // applies them to a platform link of no known shape.
  return result(unknownType());
}

// MARK: parameters

std::optional<std::string> OpenUrlParser::getValue(std::string_view param, const std::string& urlString) {
  // The name is quoted as a literal and must follow "?" or "&" directly: "id" finds "7" in
  // "/a?ID=7&x=1" but nothing in "/a?recid=7". The value is not decoded, and the first of several
  // equal names wins.
  std::string pattern = "(?:(?:\\&|\\?)(?:(?i)" + openUrlRegexLiteral(param) + ")=(.*?)(?:\\&|$))";
  auto m = openUrlFirstMatch(pattern, urlString, true);
  if (!m) return std::nullopt;
  return m->text(1);
}

std::optional<std::vector<std::string>> OpenUrlParser::getAllParams(const std::string& urlString) {
  auto matches = openUrlAllMatches(R"((?:\?|\&)(.*?)=(?:.*?))", urlString, true);
  // A list that is returned has at least one name, which `swapFilePathToEnd` relies on when it
  // calls `back()`.
  if (matches.empty()) return std::nullopt;
  std::vector<std::string> names;
  names.reserve(matches.size());
  for (const auto& m : matches) names.push_back(m.text(1));
  return names;
}

// "/x?filepath=a.png&name=b" becomes "/x?name=b&filepath=a.png". The value from `getValue` is
// still encoded as in the link, so the text to remove matches it character for character.
std::string OpenUrlParser::swapFilePathToEnd(const std::string& for_) {
  auto value = getValue("filepath", for_);
  if (!value) return for_;
  auto names = getAllParams(for_);
  if (!names || names->back() == "filepath") return for_;
  std::string s = replaceAll(for_, "filepath=" + *value + "&", "");
  return s + "&filepath=" + *value;
}

std::optional<std::string> OpenUrlParser::removeRecordInfo(const std::optional<std::string>& from,
                                                           const RecordInfo& recordInfo) {
  if (!from) return std::nullopt;
  std::string q = *from;

  std::vector<URLQueryItem> items;
  auto read = [&items](const std::string& text) {
    auto components = URLComponents::fromString(text);
    if (!components) return false;
    auto found = components->queryItems();
    if (!found || found->empty()) return false;
    items = std::move(*found);
    return true;
  };
  // The "?" makes the parser take the text as a query. If the escaped attempt fails too, `items`
  // stays empty and the query is returned unchanged.
  if (!read("?" + q)) {
    if (auto escaped = addingPercentEncoding("?" + q, CharacterSet::urlQueryAllowed())) read(*escaped);
  }

  // The following "&" goes along with the parameter, so "a=1&ID=7&b=2" becomes "a=1&b=2" with no
  // empty place between; the other branch serves a parameter that has no "&" after it.
  auto removeParameter = [&q](const std::string& text) {
    if (q.find(text + "&") != std::string::npos) {
      q = replaceAll(q, text + "&", "");
    } else {
      q = replaceAll(q, text, "");
    }
  };
  // The lower-case name is only for comparing; the removal uses the item's own spelling, as it
  // must be found in `q`. A parameter with another record's value, such as "ID=8" when the record
  // is 7, stays.
  for (const URLQueryItem& item : items) {
    std::string name = detail::lowercasedASCII(item.name);
    if (name == "reclinkid" || name == "id") removeParameter(item.name + "=" + recordInfo.recordID);
    if (name == "viewlinkname") removeParameter(item.name + "=" + recordInfo.viewLinkName);
  }
  return q;
}

}  // namespace omcore
