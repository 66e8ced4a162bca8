#pragma once

#include "omcore/app/AppList.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// Reads the app-list reply: {"code": 3000, "applications": [...], "is_super_admin",
/// "install_app", "is_q6_workspace", "default_workspace", "default_workspace_id"}.
struct OMCORE_API AppListParser {
  JSONDictionary jsonDict;

  /// The app list. Throws `Error`:
  /// - for a reply whose "code" is not the number 3000: `AppListError::errorMessage` with the
  ///   "error" text, else with the "message" text, else `ParsingError::valueNotFound("applications")`;
  /// - `ParsingError::valueNotFound("applications")` when a successful reply has no list of objects
  ///   there;
  /// - `ParsingError::valueNotFound("link_name")` or `("workspace_name")` for the first app without
  ///   it (a number there is taken as its decimal text); the whole list fails.
  /// Every other value is optional: a missing or mistyped one takes its default.
  ///
  /// "creation_date" is read as "dd-MMM-yyyy HH:mm:ss" with English month names in the device's
  /// time zone; text in another form gives no date.
  AppList parse() const;
};

}  // namespace omcore
