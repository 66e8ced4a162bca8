#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// Two text functions on HTML used outside the page pipeline.
class OMCORE_API HTMLUtil {
 public:
  HTMLUtil() = delete;

  /// The attributes of the first anchor in `fromAnchor` ("<a" in lower case), read as
  /// name='value' or name="value" pairs (a later name overwrites an earlier one), and its inner
  /// text under "linkname" when it has a closing tag. None when there is no anchor.
  static std::optional<std::map<std::string, std::string>> getDictionary(std::string_view fromAnchor);

  /// `from` with every img tag that has a quoted src (and a closing img tag right after it)
  /// replaced by the src value.
  static std::string extractSourcePath(std::string_view from);
};

}  // namespace omcore
