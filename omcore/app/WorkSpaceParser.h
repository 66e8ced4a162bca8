#pragma once

#include "omcore/app/WorkSpaces.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// Reads the workspaces reply: {"code": 3000, "workspaces": [{"name", "id", "my_workspace",
/// "is_q6_workspace", "isdefault"}, ...]}.
struct OMCORE_API WorkSpaceParser {
  using OutputItem = WorkSpaces;

  JSONDictionary jsonDict;

  /// The workspaces in reply order. Throws `Error`:
  /// - holding `ParsingError::valueNotFound("name")` or `("id")` for the first element without a
  ///   text "name" or an integral number "id" (no partial list);
  /// - for a reply that is not a success (a "code" other than the number 3000, or no list of
  ///   objects under "workspaces"): `AppListError::errorMessage` with the "error" text, else
  ///   `ParsingError::valueNotFound("workspaces")`.
  /// Optional flags of another type than Boolean read as false.
  WorkSpaces parse() const;
};

}  // namespace omcore
