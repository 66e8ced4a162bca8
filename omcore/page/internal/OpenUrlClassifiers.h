#pragma once
// The link shapes of open-URL classification and the text helpers the parser and its classifiers
// share. Internal to the library; the classifiers themselves are members of `OpenUrlParser`
// (defined in OpenUrlClassifiers.cpp).

#include <optional>
#include <string>
#include <string_view>

namespace omcore::detail {

// The dispatch patterns, tried in this order on the stripped path.
inline constexpr const char* kScriptPattern =
    R"(^(?:[^?]*)?#(?i)script:(?:(page|dialog)\.(?:(parent)\.)?(reload|refresh|back|closeall|close)$)?)";
inline constexpr const char* kPrintPDFPattern =
    R"(^\/(?:export\/)?([^\?\/]*?)\/([^\?\/]*?)\/((?i)print|pdf)\/([^\?\/]*?)(?:(?:\/\?|\/|\?|\/\&)|(?:\/\?|\/|\?|\/\&)([^\?\/]*?))?$)";
inline constexpr const char* kFileServicePattern = R"(^\/((?i)DownloadFileFromMig|DownloadFile)\.do\?(?:.*)$)";
inline constexpr const char* kFileDownloadPattern =
    R"(^\/(?:file\/)?(.*?)\/(.*?)\/(.*?)\/(?:(.*?)\/)?(.*?)\/(?:image-download|image|download)(?:\/privateLink)?(?:\/|\?)(?:filepath=(?:\/)?)?(.*?)$)";
inline constexpr const char* kRecordSummaryPattern =
    R"(^\/([^\?\/]*?)\/([^\?\/]*?)\/record-summary\/(.*?)\/(.*?)(?:\/?)$)";
inline constexpr const char* kRecordPrintPattern =
    R"(^\/([^\?\/]*?)\/([^\?\/]*?)\/record-(print|pdf)\/(.*?)\/(.*?)(?:\/(.+))?$)";
inline constexpr const char* kRecordEditPattern =
    R"(^\/([^\?\/]*?)\/([^\?\/]*?)\/([^\?\/]*?)\/(?:(?i)record-edit)\/([^\?\/]*?)\/([^\?\/]*?)(?:(?:\?|\/\?|\/)(.*))?$)";
inline constexpr const char* kEmbedComponentPattern =
    R"(^\/([^\?\/]*?)\/([^\?\/]*?)\/(?:(?i)(form|report|view|page)-(?:perma|embed))\/([^\?\/]*?)(?:(?:\?|\/\?)(.*))?$)";
inline constexpr const char* kApplicationPattern = R"(^\/([^\?\/]*?)\/([^\?\/]*?)(?:\/?#?)$)";
inline constexpr const char* kComponentPattern = R"(^\/(.*?)\/(.*?)\/#(?:([^\/&?]*?):)?(.*?)(?:\?(.*))?$)";
inline constexpr const char* kOldComponentPattern =
    R"(^\/(.*?)\/(.*?)\/(?:(?i)form|report|page)\/(.*?)(?:(?:\/\?|\/|\?)(.*))?$)";
inline constexpr const char* kJoinedComponentPattern = R"(^\/([^&]*?)&&([^&]*?)&&([^&]*?)(?:&&(.*))?$)";

/// Every occurrence of `what` (non-empty) replaced, left to right, without rescanning.
std::string replaceAll(std::string_view text, std::string_view what, std::string_view with);
std::string lowercasedASCII(std::string_view text);
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b);

/// A piece of a link made safe as one path segment of a URL we build: valid "%XX" escapes are
/// kept, every other character outside the path-segment set ("/", "?", "#", ";" and the rest)
/// is escaped. Nothing when the piece is "." or ".." or, once decoded, holds "/" or "\": such a
/// piece would address another endpoint.
std::optional<std::string> safePathSegment(std::string_view piece);
/// A piece of a link made safe as one query value: valid escapes kept, "&", "#" and every other
/// character a query cannot hold escaped, so the value cannot add a query item. Nothing on the
/// same refusals as `safePathSegment` (the value names a file on the server).
std::optional<std::string> safeQueryValue(std::string_view piece);
/// A link's own query text made valid as a query (the items stay as the link wrote them): valid
/// escapes kept, characters a query cannot hold ("#", spaces, non-ASCII, ...) escaped.
std::string validQueryText(std::string_view query);

}  // namespace omcore::detail
