#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/app/Application.h"
#include "omcore/app/Component.h"
#include "omcore/app/OpenUrlTask.h"
#include "omcore/page/html/DOM.h"
#include "omcore/page/html/ParsedHTML.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// Reading the pieces of a page element the HTML passes cut out: an embedded platform component,
/// an iframe, and the cached pivot component an embedded component names.
class OMCORE_API HtmlParserUtil {
 public:
  HtmlParserUtil() = delete;

  /// The platform component `from` embeds (its attributes "formLinkName", "viewLinkName",
  /// "reportLinkName", "appLinkName", "sharedBy", "name", "params" and "om_mobileViewHeight", each
  /// read without regard to case). The kind is form when "formLinkName" is set, else report by
  /// "viewLinkName", else report by "reportLinkName", else unknown with an empty link name. Owner
  /// and app come from "sharedBy" and "appLinkName" when both are set, else from `application`.
  /// For forms and reports the record the link names (a form-perma or report-embed link with
  /// "params" as its query, classified by the open-URL parser on the configured platform URL)
  /// becomes `recordEditInfo`. The inline height is the "om_mobileViewHeight" number, points
  /// converted to pixels at 4/3. None for an element without any attribute.
  static std::optional<ComponentInfo> component(const DOMElement& from, const Application& application);

  /// `component(from:application:)` when it names a component (a form, report or view link name);
  /// none otherwise. Both roads of the pipeline cut out, link to or ask a pivot page for only such
  /// a component: a placeholder that names none has nothing to open.
  static std::optional<ComponentInfo> namedComponent(const DOMElement& from, const Application& application);

  /// The cached pivot chart or pivot table that `from` names: the first component of the app's
  /// cached section list (for `from`'s environment) with exactly that link name and one of those
  /// two types. None when nothing is cached or no such component is there; nothing is fetched.
  static std::optional<Component> component(const ComponentInfo& from);

  /// The iframe `from` describes: "name", "src" and the height from "height", or
  /// "om_mobileviewheight" when that is empty ("pt" gives a point height, "px" or no unit a pixel
  /// height; anything else that is no number, "auto" or "50%" say, no height).
  static Iframe iframe(const DOMElement& from);

  /// `from` without the first of `suffixes` (in list order) it ends with; unchanged when none.
  static std::string deletingSuffix(const std::vector<std::string>& suffixes, const std::string& from);

  /// A height text read as a number: in the C locale, the whole text after a trailing "px" or "pt"
  /// is removed, finite. None otherwise.
  static std::optional<double> heightNumber(const std::string& text);
};

}  // namespace omcore
