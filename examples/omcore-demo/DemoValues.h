#pragma once

#include <string>

#include "omcore/app/AppList.h"
#include "omcore/app/Application.h"
#include "omcore/app/Component.h"
#include "omcore/app/Section.h"
#include "omcore/app/SectionList.h"
#include "omcore/app/WorkSpaces.h"
#include "omcore/platform/JSON.h"

namespace omcore::demo {

// The values the library returns, as JSON for `--json` and as short texts for the readable output.
// Member names are the library's field names; enumerations appear as their case names.

JSON toJSON(const ThemeInfo& theme);
JSON toJSON(const Language& language);
JSON toJSON(const Application& application);
JSON toJSON(const Component& component);
JSON toJSON(const WorkSpace& workspace);
JSON toJSON(const WorkSpaces& workspaces);
JSON toJSON(const AppList& list);
JSON toJSON(const SectionList& list);

/// "form", "calendar", ...
std::string caseText(ComponentType type);
/// "userChoiceLanguage", ...
std::string caseText(LanguageType type);
/// "personal", "shared", "sharedWithGroup".
std::string caseText(AppCategory category);

/// "New Job [New_Job] form" and, when hidden, " (hidden)".
std::string describe(const Component& component);

}  // namespace omcore::demo
