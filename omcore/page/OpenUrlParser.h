#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/core/Environment.h"
#include "omcore/core/Target.h"
#include "omcore/app/OpenUrlTask.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/URLComponents.h"

namespace omcore {

class ApplicationProtocol;

/// Turns one open-URL text (a next URL of a form, a submit, delete or approval reply, a workflow
/// task, a page function's reply, an anchor or script call in HTML, an image link) into an
/// `OpenUrlTask`.
///
/// Parsing has two stages. Normalisation rewrites every accepted form of a link into one absolute
/// link on the platform URL (quotes, script wrappers, hash-only short links, odd hash positions,
/// links a web view reports against its internal base, host-less paths, the alternate platform
/// host). Classification checks that the text is a platform link, strips scheme, host and an
/// environment segment, reads "om_LoadIn", and hands the path to the first of twelve link shapes
/// that fits. Nothing here fails: whatever cannot be read is `unknown` of the caller's application.
///
/// Safety:
/// - a link counts as a platform link only when its host is exactly the configured platform host
///   or one of `PlatformHosts`' families, so "https://<platform host>.attacker.example" is not one;
/// - every path segment and query value that goes into a URL built here (the file links) is
///   percent-encoded, and links whose segments are "." or ".." (or hide a "/" in an escape) give
///   `unknown` instead of a file link;
/// - links longer than `maximumLinkLength`, and patterns that would take the engine more than a
///   bounded number of steps, are not read (hostile input cannot stall the caller).
///
/// A value: copy it freely; a parser may run on any queue. Besides its own fields it reads
/// `SDKManager::shared()` (the platform URL when none is given, and the selected environment for
/// short links) and the main bundle's info dictionary (the app's own URL scheme).
class OMCORE_API OpenUrlParser {
 public:
  /// Longer texts are not normalised and classify as `unknown`.
  static constexpr std::size_t maximumLinkLength = 32 * 1024;

  /// The initialiser that takes the window as a word ("same window", ...).
  struct WithWindowString {
    std::string urlString{};
    std::string windowString{};
    std::shared_ptr<const ApplicationProtocol> application{};
    /// Absent: the `mintaraURL` of the host delegate's configuration, read at construction (the
    /// empty text when the framework is not configured or the configuration fails).
    std::optional<std::string> mintaraURL{};
    /// Absent: `Target::Mintara`.
    std::optional<Target> target{};
    std::optional<WindowType> defaultWindowtype = WindowType::newWindow();
    bool isToRetainQuery = false;
    std::optional<EnvironmentInfo> environmentInfo{};
  };

  /// The same with the window already known.
  struct WithWindowType {
    std::string urlString{};
    WindowType windowType = WindowType::newWindow();
    std::shared_ptr<const ApplicationProtocol> application{};
    std::optional<std::string> mintaraURL{};
    std::optional<Target> target{};
    std::optional<WindowType> defaultWindowtype = WindowType::newWindow();
    bool isToRetainQuery = false;
    std::optional<EnvironmentInfo> environmentInfo{};
  };

  explicit OpenUrlParser(WithWindowString options);
  explicit OpenUrlParser(WithWindowType options);

  const std::string& urlString() const noexcept { return urlString_; }
  /// Null only when the caller gave none; it then reads as an application with empty names.
  const std::shared_ptr<const ApplicationProtocol>& application() const noexcept { return application_; }
  const WindowType& windowType() const noexcept { return windowType_; }
  const std::string& mintaraURL() const noexcept { return mintaraURL_; }
  Target target() const noexcept { return target_; }
  const std::optional<WindowType>& defaultWindowType() const noexcept { return defaultWindowType_; }
  bool isToRetainQuery() const noexcept { return isToRetainQuery_; }
  const std::optional<EnvironmentInfo>& environmentInfo() const noexcept { return environmentInfo_; }

  /// Normalises and classifies `urlString()`. Never fails.
  OpenUrlTask parse() const;

  /// `parsed`'s link (its original and normalised texts and its target) to be shown in `frame`:
  /// no default window, the query not kept, and no environment, not even one the link names.
  static OpenUrlTask inFrame(const OpenUrlTask& parsed, WindowType frame);

  // Normalisation.

  /// Quotes and script wrappers removed, then the four steps below in order.
  std::string getNormalized(const std::string& from) const;
  /// A link that is only a hash part (after an optional scheme and host) becomes the platform URL,
  /// the owner, the selected environment's segment, the application and the hash part.
  std::string getNormalizedShortUrl(const std::string& from) const;
  /// Every hash gets a "/" before it and none after it.
  std::string getNormalizeEndHash(const std::string& from) const;
  /// "applewebdata://<host>/..." is read against the platform URL (and normalised again).
  std::string getNormalizeAppURI(const std::string& from) const;
  /// Platform links (and host-less paths) are moved onto the platform URL; a final "/" or "/#" goes.
  std::string getNormalizeMintaraUrl(const std::string& from) const;
  /// The host of a link on the alternate platform host (`PlatformHosts::alternateHost()`).
  std::optional<std::string> checkForNewDomainUrl(const std::string& for_) const;

  // Classification.

  struct UrlTypeResult {
    OpenUrlType urlType;
    /// The environment the link names by its "/environment/..." segment.
    std::optional<EnvironmentInfo> environmentInfo;
    /// The value of the link's "om_LoadIn" parameter.
    std::optional<std::string> loadIn;
  };
  UrlTypeResult getUrlType(const std::string& for_) const;

  /// Whether the text starts with the platform URL (also under the app's own URL scheme) or a
  /// platform family host, followed by the end of the host.
  bool isMintaraCompatibleUrl(const std::string& url) const;
  /// The app's first declared URL scheme ("CFBundleURLTypes" → first → "CFBundleURLSchemes" →
  /// first) in the main bundle's info dictionary.
  static std::optional<std::string> externalURLScheme();

  struct EnvironmentCheck {
    URLComponents componentURL;
    std::optional<EnvironmentInfo> environmentInfo;
  };
  /// Takes "/environment/development/" or "/environment/stage/" out of the path.
  static EnvironmentCheck checkForEnvironment(const URLComponents& from);
  /// "om_LoadIn" of the query, or of the fragment's query when there is no query.
  static std::optional<std::string> checkForOmLoadIn(const URLComponents& from);

  // Parameter functions.

  /// The raw value of the parameter after "?" or "&" (name compared without regard to case): the
  /// text up to the next "&" or the end; empty when present without a value; none when absent.
  static std::optional<std::string> getValue(std::string_view param, const std::string& urlString);
  /// Every parameter name (between "?" or "&" and the next "="), in order; none when there is none.
  static std::optional<std::vector<std::string>> getAllParams(const std::string& urlString);
  /// Moves the "filepath" parameter to the end.
  static std::string swapFilePathToEnd(const std::string& for_);
  /// The query without the "recLinkId"/"ID" and "viewLinkName" parameters that carry the record's
  /// own values.
  static std::optional<std::string> removeRecordInfo(const std::optional<std::string>& from, const RecordInfo& recordInfo);

  // Classifiers: each takes the stripped path and never fails (`unknown` of the application).
  // They share one base name, so each carries its first label.

  OpenUrlType getOpenUrlTypeScriptUrlString(const std::string& scriptUrlString) const;
  OpenUrlType getOpenUrlTypePrintPDFUrlString(const std::string& printPDFUrlString,
                                     const std::optional<EnvironmentInfo>& environmentInfo) const;
  OpenUrlType getOpenUrlTypeFileUploadUrlString(const std::string& fileUploadUrlString) const;
  bool isFileDownloadUrl(const std::string& url) const;
  OpenUrlType getOpenUrlTypeFileDownloadUrlString(const std::string& fileDownloadUrlString) const;
  OpenUrlType getOpenUrlTypeRecordSummaryUrlString(const std::string& recordSummaryUrlString) const;
  OpenUrlType getOpenUrlTypeRecordPrintUrlString(const std::string& recordPrintUrlString) const;
  OpenUrlType getOpenUrlTypeRecordEditUrlString(const std::string& recordEditUrlString,
                                       const std::optional<EnvironmentInfo>& environmentInfo) const;
  OpenUrlType getOpenUrlTypeEmbedComponentUrlString(const std::string& embedComponentUrlString,
                                           const std::optional<EnvironmentInfo>& environmentInfo) const;
  OpenUrlType getOpenUrlTypeApplicationUrlString(const std::string& applicationUrlString) const;
  OpenUrlType getOpenUrlTypeComponentUrlString(const std::string& componentUrlString,
                                      const std::optional<EnvironmentInfo>& evironmentInfo) const;
  OpenUrlType getOpenUrlTypeOldComponentUrlString(const std::string& oldComponentUrlString,
                                         const std::optional<EnvironmentInfo>& environmentInfo) const;
  OpenUrlType getOpenUrlTypeEmbedComponentLinkUrlString(const std::string& embedComponentLinkUrlString,
                                               const std::optional<EnvironmentInfo>& environmentInfo) const;

 private:
  OpenUrlParser(std::string urlString, WindowType windowType, std::shared_ptr<const ApplicationProtocol> application,
                std::optional<std::string> mintaraURL, std::optional<Target> target,
                std::optional<WindowType> defaultWindowType, bool isToRetainQuery,
                std::optional<EnvironmentInfo> environmentInfo);

  std::string normalized(const std::string& from, int depth) const;
  std::string appURI(const std::string& from, int depth) const;
  std::string appLinkName() const;
  std::string workSpaceName() const;
  ApplicationInfo callerApplicationInfo() const;
  OpenUrlType unknownType() const;
  std::string owner(const std::string& group1) const;
  std::optional<NextUrlInfo> nextUrlInfo(const std::optional<std::string>& nextUrl) const;

  std::string urlString_;
  std::shared_ptr<const ApplicationProtocol> application_;
  WindowType windowType_;
  std::string mintaraURL_;
  Target target_;
  std::optional<WindowType> defaultWindowType_;
  bool isToRetainQuery_;
  std::optional<EnvironmentInfo> environmentInfo_;
};

}  // namespace omcore
