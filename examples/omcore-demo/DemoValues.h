#pragma once

#include <string>

#include "omcore/app/AppList.h"
#include "omcore/app/Application.h"
#include "omcore/app/Component.h"
#include "omcore/app/Section.h"
#include "omcore/app/SectionList.h"
#include "omcore/app/WorkSpaces.h"
#include "omcore/collaboration/OMNotification.h"
#include "omcore/collaboration/UserInfo.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/JSON.h"

namespace omcore::demo {

// The values the library returns, as JSON for `--json` and as short texts for the readable output.
// Member names are the library's field names; enumerations appear as their case names. Every member
// a host can read appears, absent ones as null; a component's app appears as its names (the whole
// app is the section list's), a notification's content as its "title" and "message".

JSON toJSON(const ThemeInfo& theme);
JSON toJSON(const Language& language);
JSON toJSON(const Application& application);
JSON toJSON(const Component& component);
JSON toJSON(const WorkSpace& workspace);
JSON toJSON(const WorkSpaces& workspaces);
JSON toJSON(const AppList& list);
JSON toJSON(const SectionList& list);
JSON toJSON(const UserInfo& user);
JSON toJSON(const OMNotification& notification);
JSON toJSON(const OMNotificationList& list);

/// "form", "calendar", ...
std::string caseText(ComponentType type);
/// "userChoiceLanguage", ...
std::string caseText(LanguageType type);
/// "personal", "shared", "sharedWithGroup".
std::string caseText(AppCategory category);

/// "recordMentions", "approval", ... "unknown".
std::string caseText(OMNotification::Category category);
/// "none", "redirection", "button".
std::string caseText(OMNotification::ActionType actionType);

/// The media type the first bytes announce ("image/png", "image/jpeg", "image/gif", "image/webp",
/// "image/bmp", "image/svg+xml"), or nothing when they announce none of these.
std::optional<std::string> guessContentType(const Data& bytes);

/// "New Job [New_Job] form" and, when hidden, " (hidden)".
std::string describe(const Component& component);

}  // namespace omcore::demo
