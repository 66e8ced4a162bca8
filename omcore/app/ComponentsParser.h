#pragma once

#include <memory>
#include <string>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// Reads the components reply: {"code": 3000, "components": {"<link name>": {...}, ...}}.
struct OMCORE_API ComponentsParser {
  using OutputItem = std::vector<Component>;

  /// One component per requested link name that the reply holds as an object, in the order of
  /// `componentLinkNames` (a name asked twice comes twice); names the reply lacks, and entries
  /// without a number "type", are skipped. Throws `Error` when "code" is not the number 3000 or
  /// "components" is not an object: `SectionListError::errorMessage` with the "error" text, else
  /// `ParsingError::valueNotFound("components")`.
  std::vector<Component> parse() const;

  JSONDictionary jsonDict;
  /// Never null.
  std::shared_ptr<const ApplicationProtocol> application;
  std::vector<std::string> componentLinkNames;
};

}  // namespace omcore
