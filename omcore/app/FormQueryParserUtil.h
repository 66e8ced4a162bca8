#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "omcore/core/Parameters.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// Reads the query string of a form's open URL ("Name=Ann&City=Pune") into request parameters.
/// The text comes from outside (a link, a page), so nothing in it fails: a piece that cannot be
/// read is left out.
class OMCORE_API FormQueryParserUtil {
 public:
  FormQueryParserUtil() = delete;

  /// The pieces between "&", in order. A piece that starts with "recLinkID=" or "viewLinkName="
  /// names the record or report the link opens, not a field, and is left out; so is a piece
  /// without "=". The name is the text before the first "=", kept as written (never decoded); the
  /// value is the rest, percent-decoded, and a piece whose value does not decode (a bad escape,
  /// bytes that are not UTF-8) is left out. The escaped ampersand forms ":orvo-ampersand:lt;" and
  /// ":orvo-ampersand:gt;" read as "<" and ">". A name given twice gives two items (the map keeps
  /// the later).
  static Parameters fetchQueryStringParameters(std::string_view queryString);

  /// The same reading as name to value, the later value of a repeated name kept; absent (not an
  /// empty map) when no parameter results.
  static std::optional<std::map<std::string, std::string>> fetchQueryStringParametersMap(std::string_view queryString);
};

}  // namespace omcore
