/*
 * Sorts link paths into typed `OpenUrlType` values and builds the server URLs that file links
 * need. A classifier matches its pattern, reads owner, application, component, record and query
 * from the numbered groups, and answers `unknownType()` when the pattern does not match. The group
 * numbers are tied to the patterns in the header, so a capture added there shifts the indexes used
 * here. The parser's own state (target, window type, base URL, retain-query flag) fills in what
 * the link does not say. Text that goes into a built URL first passes the escaping helpers at the
 * top.
 */
#include "omcore/page/internal/OpenUrlClassifiers.h"

#include <cctype>

#include "omcore/page/OpenUrlParser.h"
#include "omcore/page/internal/OpenUrlRegex.h"
#include "omcore/platform/PercentEncoding.h"

namespace omcore {

namespace detail {

std::string replaceAll(std::string_view text, std::string_view what, std::string_view with) {
  // An empty `what` would be found at every position without moving `start`, so the loop would
  // never end.
  if (what.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (true) {
    std::size_t found = text.find(what, start);
    if (found == std::string_view::npos) break;
    out.append(text.substr(start, found - start));
    out.append(with);
    // Searching resumes after the match in the source text, so inserted text is never searched.
    // Replacing "aa" by "b" in "aaa" gives "ba".
    start = found + what.size();
  }
  out.append(text.substr(start));
  return out;
}

std::string lowercasedASCII(std::string_view text) {
  std::string out(text);
  // `std::tolower` is undefined for negative values, which bytes of non-ASCII text are where
  // `char` is signed, hence the cast.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
  // Comparing the sizes first avoids two lowered copies when the texts cannot be equal.
  return a.size() == b.size() && lowercasedASCII(a) == lowercasedASCII(b);
}

namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Escapes the bytes outside `allowed` but leaves valid "%XX" triples untouched, so a piece that is
// already escaped is not escaped twice. With a set that lacks the space, "a b%2" becomes
// "a%20b%252": the last "%" has only one digit after it and is therefore a plain character.
std::string escapeKeepingEscapes(std::string_view piece, const CharacterSet& allowed) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(piece.size());
  for (std::size_t i = 0; i < piece.size(); ++i) {
    char c = piece[i];
    if (c == '%' && i + 2 < piece.size() && isHex(piece[i + 1]) && isHex(piece[i + 2])) {
      out.append(piece.substr(i, 3));
      // Together with the loop's own step this passes the whole triple.
      i += 2;
    } else if (c != '%' && allowed.contains(c)) {
      out += c;
    } else {
      auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

// Judges the decoded form, because "%2e%2e" names the parent directory just as ".." does. Text
// that cannot be decoded is judged as it stands.
bool addressesAnotherPlace(std::string_view escaped) {
  std::string decoded = removingPercentEncoding(escaped).value_or(std::string(escaped));
  return decoded == "." || decoded == ".." || decoded.find('/') != std::string::npos ||
         decoded.find('\\') != std::string::npos;
}

}  // namespace

std::optional<std::string> safePathSegment(std::string_view piece) {
  // Taking "/" out of the set turns a raw slash into "%2F", which the check below decodes and
  // refuses: "a/b" gives none, not a segment with an escaped slash.
  std::string escaped = escapeKeepingEscapes(piece, CharacterSet::urlPathAllowed().removing("/"));
  if (addressesAnotherPlace(escaped)) return std::nullopt;
  return escaped;
}

std::optional<std::string> safeQueryValue(std::string_view piece) {
  // With "&" and "#" out of the set, "a&b" becomes "a%26b" and stays one value.
  std::string escaped = escapeKeepingEscapes(piece, CharacterSet::urlQueryAllowed().removing("&#"));
  if (addressesAnotherPlace(escaped)) return std::nullopt;
  return escaped;
}

std::string validQueryText(std::string_view query) {
  return escapeKeepingEscapes(query, CharacterSet::urlQueryAllowed());
}

}  // namespace detail

using detail::openUrlFirstMatch;
using detail::replaceAll;

namespace {

// The query rule: a query group that is absent or empty gives none; otherwise the "om_NextUrl"
// parameter (when the link has one) is cut out, and what is left, if anything, is the query.
std::optional<std::string> queryFrom(const detail::OpenUrlRegexMatch& m, std::size_t group,
                                     const std::optional<std::string>& nextUrl) {
  // The separators around the removed parameter stay: with the next URL "x", "a=1&om_NextUrl=x"
  // becomes "a=1&". A query made of that parameter alone ends up empty and so gives none.
  if (!m.matchedSomething(group)) return std::nullopt;
  std::string q = m.text(group);
  if (nextUrl) q = replaceAll(q, "om_NextUrl=" + *nextUrl, "");
  if (q.empty()) return std::nullopt;
  return q;
}

// The record rule: "viewLinkName" and "recLinkId" both present.
std::optional<RecordInfo> recordFrom(const std::string& path) {
  auto view = OpenUrlParser::getValue("viewLinkName", path);
  if (!view) return std::nullopt;
  auto record = OpenUrlParser::getValue("recLinkId", path);
  if (!record) return std::nullopt;
  // `RecordInfo` takes the record first and the view second, the reverse of their order in the
  // link patterns.
  return RecordInfo(*record, *view);
}

// Looks for parts of the word, ignoring case, and the first hit wins, so the order of the tests
// matters: "FormView" gives form, not report. An empty word means the link named no type, which is
// kept apart from a word that is not recognised.
ComponentInfo::PredictedComponentType predictedFromTypeWord(const std::string& word) {
  using P = ComponentInfo::PredictedComponentType;
  if (word.empty()) return P::empty;
  std::string lower = detail::lowercasedASCII(word);
  auto has = [&lower](const char* part) { return lower.find(part) != std::string::npos; };
  if (has("form")) return P::form;
  if (has("view")) return P::report;
  if (has("report")) return P::report;
  if (has("page")) return P::page;
  if (has("approvals")) return P::approval;
  return P::unknown;
}

}  // namespace

std::string OpenUrlParser::owner(const std::string& group1) const {
  // On the portal target the word "portal" stands in for the owner, so the parser's own workspace
  // name is used. Classifiers pass group 1 through here before using it as an owner.
  if (target_ == Target::Portal && group1 == "portal") return workSpaceName();
  return group1;
}

std::optional<NextUrlInfo> OpenUrlParser::nextUrlInfo(const std::optional<std::string>& nextUrl) const {
  if (!nextUrl) return std::nullopt;
  // A next URL opens in a popup only when the current link's window is one; every other kind
  // becomes the same window.
  WindowType window = windowType_.kind() == WindowType::Case::popupWindow ? WindowType::popupWindow()
                                                                           : WindowType::sameWindow();
  return NextUrlInfo(*nextUrl, std::move(window));
}

OpenUrlType OpenUrlParser::getOpenUrlTypeScriptUrlString(const std::string& scriptUrlString) const {
  auto m = openUrlFirstMatch(detail::kScriptPattern, scriptUrlString, false);
  // The part after "script:" is optional in the pattern, so a link with an unsupported command
  // still matches, but with group 3 empty.
  if (!m || !m->matchedSomething(3)) return unknownType();
  std::string command = m->text(3);
  const bool isParent = m->matchedSomething(2);
  const std::string lowerCommand = detail::lowercasedASCII(command);
  // Closing a dialog is a different command from closing a page, so the prefix is added:
  // "dialog.close" becomes "dialogclose", while "page.close" stays "close".
  if (m->matchedSomething(1) && (lowerCommand == "close" || lowerCommand == "closeall") &&
      detail::lowercasedASCII(m->text(1)) == "dialog") {
    command = "dialog" + lowerCommand;
  }
  return OpenUrlType::scriptUrl(ScriptInfo(callerApplicationInfo(), scriptTypeFromScriptString(command, isParent)));
}

OpenUrlType OpenUrlParser::getOpenUrlTypePrintPDFUrlString(const std::string& printPDFUrlString,
                                                           const std::optional<EnvironmentInfo>& environmentInfo) const {
  const std::string& p = printPDFUrlString;
  auto m = openUrlFirstMatch(detail::kPrintPDFPattern, p, true);
  if (!m) return unknownType();
  std::optional<std::string> query;
  // "+" has to become "%20" before decoding, since afterwards a space written as "+" and a real
  // plus written as "%2B" could not be told apart: "a+b%2Bc" gives "a b+c". A query that cannot be
  // decoded is dropped.
  if (m->matchedSomething(5)) query = removingPercentEncoding(replaceAll(m->text(5), "+", "%20"));
  ComponentPrintOrPDFInfo::ComponentUrlAction action(m->text(3), getValue("om_FileName", p));
  ComponentInfo component(m->text(2), owner(m->text(1)), m->text(4), std::move(query), std::nullopt, std::nullopt,
                          ComponentInfo::Type::component(), ComponentInfo::PredictedComponentType::report,
                          isToRetainQuery_, std::nullopt, environmentInfo, std::nullopt);
  return OpenUrlType::componentPrintOrPDFUrl(ComponentPrintOrPDFInfo(std::move(component), std::move(action)));
}

OpenUrlType OpenUrlParser::getOpenUrlTypeFileUploadUrlString(const std::string& fileUploadUrlString) const {
  auto m = openUrlFirstMatch(detail::kFileServicePattern, fileUploadUrlString, true);
  if (!m || !m->groups[1]) return unknownType();
  std::string s = fileUploadUrlString;
  // Both service names the pattern accepts, in whatever case, become this exact spelling. The
  // `substr` below cuts by the length of `endpoint` and depends on that prefix, which
  // `swapFilePathToEnd` therefore has to leave in place.
  s.replace(m->groups[1]->begin, m->groups[1]->end - m->groups[1]->begin, "DownloadFileFromMig");
  s = swapFilePathToEnd(s);
  // s is "/DownloadFileFromMig.do?" followed by the link's own query, which is made a valid query
  // text (a "#" or a space becomes an escape) so the URL reaches that endpoint and no other.
  const std::string endpoint = "/DownloadFileFromMig.do?";
  std::string url = mintaraURL_ + endpoint + detail::validQueryText(std::string_view(s).substr(endpoint.size()));
  return OpenUrlType::fileUploadUrl(FileUrlInfo(callerApplicationInfo(), std::move(url)));
}

bool OpenUrlParser::isFileDownloadUrl(const std::string& url) const {
  auto m = openUrlFirstMatch(detail::kFileDownloadPattern, url, false);
  // A match whose file part still holds a "/" is not counted as a download here, although the
  // classifier below accepts it and keeps the last segment.
  return m && m->text(6).find('/') == std::string::npos;
}

OpenUrlType OpenUrlParser::getOpenUrlTypeFileDownloadUrlString(const std::string& fileDownloadUrlString) const {
  auto m = openUrlFirstMatch(detail::kFileDownloadPattern, fileDownloadUrlString, true);
  if (!m) return unknownType();
  const std::string ownerName = owner(m->text(1));
  const std::string filePath = m->text(6);
  // Only the text after the last "/" is kept: "docs/a.txt" gives "a.txt", and a path without a
  // slash is taken whole.
  const std::string file = filePath.substr(filePath.rfind('/') == std::string::npos ? 0 : filePath.rfind('/') + 1);

  // Every piece becomes one segment or one value of the platform's download URL, which is sent
  // with the user's token: a piece that would reach another endpoint makes the link unknown.
  auto ownerSegment = detail::safePathSegment(ownerName);
  // The pattern's groups can span slashes, so a link with more segments than expected may leave
  // "y/z" in one group. The segment helper refuses such a piece.
  auto appSegment = detail::safePathSegment(m->text(2));
  auto reportSegment = detail::safePathSegment(m->text(3));
  // An escaped slash is not cut off above, so "docs%2Fa.txt" arrives here whole and is refused.
  auto fileValue = detail::safeQueryValue(file);
  if (!ownerSegment || !appSegment || !reportSegment || !fileValue) return unknownType();

  std::string url;
  // Group 4, the record, decides the endpoint. "/o/a/r/x/download?f" has none and gives
  // "/api/v2/temp/o/a/view/r/downloadFile?filepath=/f"; "/o/a/r/7/F/image/p.png" gives
  // "/api/v2/o/a/report/r/7/F/downloadfile?filepath=p.png".
  if (!m->matchedSomething(4)) {
    url = mintaraURL_ + "/api/v2/temp/" + *ownerSegment + "/" + *appSegment + "/view/" + *reportSegment +
          "/downloadFile?filepath=/" + *fileValue;
  } else {
    auto recordSegment = detail::safePathSegment(m->text(4));
    auto fieldSegment = detail::safePathSegment(m->text(5));
    if (!recordSegment || !fieldSegment) return unknownType();
    url = mintaraURL_ + "/api/v2/" + *ownerSegment + "/" + *appSegment + "/report/" + *reportSegment + "/" +
          *recordSegment + "/" + *fieldSegment + "/downloadfile?filepath=" + *fileValue;
  }
  // The application info carries the names as the link wrote them; the escaped forms are used only
  // in the URL.
  return OpenUrlType::fileDownloadUrl(FileUrlInfo(ApplicationInfo(m->text(2), ownerName), std::move(url)));
}

OpenUrlType OpenUrlParser::getOpenUrlTypeRecordSummaryUrlString(const std::string& recordSummaryUrlString) const {
  auto m = openUrlFirstMatch(detail::kRecordSummaryPattern, recordSummaryUrlString, true);
  if (!m) return unknownType();
  // The view comes before the record in the link, so group 4 is passed ahead of group 3. A
  // trailing slash is not part of the record: "/o/a/record-summary/V/9/" gives record "9" and view
  // "V".
  return OpenUrlType::summaryUrl(RecordSummaryInfo(ApplicationInfo(m->text(2), owner(m->text(1))),
                                                   RecordInfo(m->text(4), m->text(3)), std::nullopt));
}

OpenUrlType OpenUrlParser::getOpenUrlTypeRecordPrintUrlString(const std::string& recordPrintUrlString) const {
  auto m = openUrlFirstMatch(detail::kRecordPrintPattern, recordPrintUrlString, true);
  if (!m) return unknownType();
  std::optional<std::string> fileName;
  // The file name is the optional last part of the link; without it the action carries none.
  if (m->matchedSomething(6)) fileName = m->text(6);
  return OpenUrlType::recordPrintOrPDFUrl(
      RecordPrintOrPDFInfo(ApplicationInfo(m->text(2), owner(m->text(1))), RecordInfo(m->text(5), m->text(4)),
                           RecordPrintOrPDFInfo::RecordUrlAction(m->text(3), std::move(fileName)), std::nullopt));
}

OpenUrlType OpenUrlParser::getOpenUrlTypeRecordEditUrlString(const std::string& recordEditUrlString,
                                                             const std::optional<EnvironmentInfo>& environmentInfo) const {
  const std::string& p = recordEditUrlString;
  auto m = openUrlFirstMatch(detail::kRecordEditPattern, p, true);
  if (!m) return unknownType();
  const std::string ownerName = owner(m->text(1));
  auto nextUrl = getValue("om_NextUrl", p);
  // For "/o/a/F/record-edit/V/9?x=1" the form is "F" with query "x=1". Its own record argument
  // stays empty, because record "9" and view "V" travel in the `RecordEditInfo`.
  ComponentInfo form(m->text(2), ownerName, m->text(3), queryFrom(*m, 6, nextUrl), std::nullopt, nextUrlInfo(nextUrl),
                     ComponentInfo::Type::component(), ComponentInfo::PredictedComponentType::form, isToRetainQuery_,
                     std::nullopt, environmentInfo, std::nullopt);
  return OpenUrlType::recordEditUrl(RecordEditInfo(ApplicationInfo(m->text(2), ownerName), std::move(form),
                                                   RecordInfo(m->text(5), m->text(4))));
}

OpenUrlType OpenUrlParser::getOpenUrlTypeEmbedComponentUrlString(
    const std::string& embedComponentUrlString, const std::optional<EnvironmentInfo>& environmentInfo) const {
  const std::string& p = embedComponentUrlString;
  auto m = openUrlFirstMatch(detail::kEmbedComponentPattern, p, true);
  if (!m) return unknownType();
  auto nextUrl = getValue("om_NextUrl", p);
  // Group 3 holds the type word but is not used: the predicted type stays unknown. The record's
  // parameters also stay in the query, unlike in the "#" links handled further down.
  ComponentInfo component(m->text(2), owner(m->text(1)), m->text(4), queryFrom(*m, 5, nextUrl), recordFrom(p),
                          nextUrlInfo(nextUrl), ComponentInfo::Type::component(),
                          ComponentInfo::PredictedComponentType::unknown, isToRetainQuery_, std::nullopt,
                          environmentInfo, std::nullopt);
  return OpenUrlType::componentUrl(std::move(component));
}

OpenUrlType OpenUrlParser::getOpenUrlTypeApplicationUrlString(const std::string& applicationUrlString) const {
  // The pattern allows nothing after the application but "/" and "#", so "/o/a/#" matches while
  // "/o/a/#Form:Orders" does not.
  auto m = openUrlFirstMatch(detail::kApplicationPattern, applicationUrlString, true);
  if (!m) return unknownType();
  return OpenUrlType::applicationUrl(ApplicationInfo(m->text(2), owner(m->text(1))));
}

OpenUrlType OpenUrlParser::getOpenUrlTypeComponentUrlString(const std::string& componentUrlString,
                                                            const std::optional<EnvironmentInfo>& evironmentInfo) const {
  const std::string& p = componentUrlString;
  auto m = openUrlFirstMatch(detail::kComponentPattern, p, true);
  if (!m) return unknownType();
  auto nextUrl = getValue("om_NextUrl", p);
  std::optional<std::string> query = queryFrom(*m, 5, nextUrl);
  std::optional<RecordInfo> record = recordFrom(p);
  // The record is carried separately, so its parameters are taken out of the query. This has to
  // come before `record` is moved into the component below.
  if (record) query = removeRecordInfo(query, *record);
  // In "/o/a/#Form:Orders" group 3 is "Form" and group 4 "Orders". Without a "Form:" part group 3
  // is empty, and the predicted type is then `empty`, not `unknown`.
  ComponentInfo component(m->text(2), owner(m->text(1)), m->text(4), std::move(query), std::move(record),
                          nextUrlInfo(nextUrl), ComponentInfo::Type::component(), predictedFromTypeWord(m->text(3)),
                          isToRetainQuery_, std::nullopt, evironmentInfo, std::nullopt);
  return OpenUrlType::componentUrl(std::move(component));
}

OpenUrlType OpenUrlParser::getOpenUrlTypeOldComponentUrlString(
    const std::string& oldComponentUrlString, const std::optional<EnvironmentInfo>& environmentInfo) const {
  const std::string& p = oldComponentUrlString;
  auto m = openUrlFirstMatch(detail::kOldComponentPattern, p, true);
  if (!m) return unknownType();
  auto nextUrl = getValue("om_NextUrl", p);
  // This pattern does not capture the type word, so the component is group 3 and the query group
  // 4, one lower than in the "#" form, and the type is left unknown.
  std::optional<std::string> query = queryFrom(*m, 4, nextUrl);
  std::optional<RecordInfo> record = recordFrom(p);
  if (record) query = removeRecordInfo(query, *record);
  ComponentInfo component(m->text(2), owner(m->text(1)), m->text(3), std::move(query), std::move(record),
                          nextUrlInfo(nextUrl), ComponentInfo::Type::component(),
                          ComponentInfo::PredictedComponentType::unknown, isToRetainQuery_, std::nullopt,
                          environmentInfo, std::nullopt);
  return OpenUrlType::componentUrl(std::move(component));
}

OpenUrlType OpenUrlParser::getOpenUrlTypeEmbedComponentLinkUrlString(
    const std::string& embedComponentLinkUrlString, const std::optional<EnvironmentInfo>& environmentInfo) const {
  const std::string& p = embedComponentLinkUrlString;
  auto m = openUrlFirstMatch(detail::kJoinedComponentPattern, p, true);
  if (!m) return unknownType();
  std::string ownerName = owner(m->text(1));
  // "sharedBy" and "appLinkName" are literal placeholders, compared with exact case, for the
  // parser's own workspace and application. "/sharedBy&&appLinkName&&Orders" thus means "Orders"
  // in the current application.
  if (ownerName == "sharedBy") ownerName = workSpaceName();
  std::string applicationName = m->text(2);
  if (applicationName == "appLinkName") applicationName = appLinkName();
  auto nextUrl = getValue("om_NextUrl", p);
  ComponentInfo component(std::move(applicationName), std::move(ownerName), m->text(3), queryFrom(*m, 4, nextUrl),
                          recordFrom(p), nextUrlInfo(nextUrl), ComponentInfo::Type::component(),
                          ComponentInfo::PredictedComponentType::unknown, isToRetainQuery_, std::nullopt,
                          environmentInfo, std::nullopt);
  return OpenUrlType::componentUrl(std::move(component));
}

}  // namespace omcore
