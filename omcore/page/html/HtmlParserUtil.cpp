/*
 * Turns the attributes of a page element into typed values and looks up cached pivot components.
 * For a form or report, component() composes a platform link from the attributes and lets the
 * open-URL parser work out which record it names. Both component() and iframe() read heights
 * through heightNumber(), which drops the unit, so each checks the original text again for "pt".
 */
#include "omcore/page/html/HtmlParserUtil.h"

#include <charconv>
#include <cmath>

#include "omcore/app/SectionList.h"
#include "omcore/app/internal/AppCache.h"
#include "omcore/core/SDKManager.h"
#include "omcore/core/Target.h"
#include "omcore/page/OpenUrlParser.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

const std::vector<std::string>& parserUtilHeightSuffixes() {
  static const std::vector<std::string> suffixes{"px", "pt"};
  return suffixes;
}

bool parserUtilEndsWith(const std::string& text, std::string_view suffix) {
  // The size test must come first: for a text shorter than the suffix the unsigned subtraction
  // would wrap around and compare() would throw.
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Yields an empty string when there is no shared manager, so the link built in component() then
// starts with "/".
std::string parserUtilPlatformURL() {
  try {
    auto manager = SDKManager::shared();
    if (!manager) return {};
    return manager->configuration().mintaraURL;
  } catch (...) {
    detail::rethrowIfNotAFailure();
    return {};
  }
}

std::optional<RecordInfo> parserUtilEmbeddedRecord(const std::string& url, const std::string& owner,
                                               const std::string& appLinkName, const std::string& platformURL) {
  OpenUrlParser parser(OpenUrlParser::WithWindowString{
      .urlString = url,
      .application = std::make_shared<Application>(owner, appLinkName),
      .mintaraURL = platformURL,
      .target = Target::Mintara,
  });
  // Classification runs on the normalized link. Two kinds of result can carry a record, a
  // component link and a record edit link; every other kind gives none.
  const OpenUrlType type = parser.getUrlType(parser.getNormalized(url)).urlType;
  if (const auto* component = type.getIf<OpenUrlType::Case::componentUrl>()) return component->recordEditInfo;
  if (const auto* edit = type.getIf<OpenUrlType::Case::recordEditUrl>()) return edit->recordInfo;
  return std::nullopt;
}

}  // namespace

std::optional<double> HtmlParserUtil::heightNumber(const std::string& text) {
  const std::string number = deletingSuffix(parserUtilHeightSuffixes(), text);
  // A bare unit such as "px" leaves nothing to parse.
  if (number.empty()) return std::nullopt;
  double value = 0;
  const char* first = number.data();
  const char* last = first + number.size();
  // Decimal notation only ("1e3", "inf" and hexadecimal are no heights), the whole text.
  auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
  // Each test catches something different. "50%" and "1e3" stop parsing early, so end is not last,
  // while "inf" is consumed whole and is turned away only by the finite check.
  if (error != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<ComponentInfo> HtmlParserUtil::namedComponent(const DOMElement& from, const Application& application) {
  auto info = component(from, application);
  // component() leaves the link name empty when no form, view or report attribute is set, so this
  // one test covers the unknown kind.
  if (!info || info->componentLinkName.empty()) return std::nullopt;
  return info;
}

std::optional<ComponentInfo> HtmlParserUtil::component(const DOMElement& from, const Application& application) {
  const DOMAttributes& attributes = from.attributes();
  if (attributes.empty()) return std::nullopt;
  const std::string appLinkName = attributes.getIgnoringCase("appLinkName");
  const std::string sharedBy = attributes.getIgnoringCase("sharedBy");
  const std::string formLinkName = attributes.getIgnoringCase("formLinkName");
  const std::string reportLinkName = attributes.getIgnoringCase("reportLinkName");
  const std::string viewLinkName = attributes.getIgnoringCase("viewLinkName");
  const std::string name = attributes.getIgnoringCase("name");
  const std::string params = attributes.getIgnoringCase("params");

  using Kind = ComponentInfo::PredictedComponentType;
  Kind kind = Kind::unknown;
  std::string linkName;
  if (!formLinkName.empty()) {
    kind = Kind::form;
    linkName = formLinkName;
  } else if (!viewLinkName.empty()) {
    kind = Kind::report;
    linkName = viewLinkName;
  } else if (!reportLinkName.empty()) {
    kind = Kind::report;
    linkName = reportLinkName;
  }

  std::string owner = application.workSpaceName();
  std::string app = application.appLinkName();
  if (!appLinkName.empty() && !sharedBy.empty()) {
    owner = sharedBy;
    app = appLinkName;
  }

  std::optional<RecordInfo> record;
  // Without a link name there is no link to classify, so the record stays empty.
  if (kind != Kind::unknown) {
    const std::string platformURL = parserUtilPlatformURL();
    // For form F of home/main with params "recLinkID=42" this gives the platform URL followed by
    // "/home/main/form-perma/F?recLinkID=42". The params are appended as they stand, and the "?"
    // is written even when they are empty.
    const std::string url = platformURL + "/" + owner + "/" + app + "/" + (kind == Kind::form ? "form-perma" : "report-embed") +
                            "/" + linkName + "?" + params;
    record = parserUtilEmbeddedRecord(url, owner, app, platformURL);
  }

  std::optional<double> inlineHeight;
  const std::string heightText = attributes.getIgnoringCase("om_mobileViewHeight");
  if (auto number = heightNumber(heightText)) {
    inlineHeight = parserUtilEndsWith(heightText, "pt") ? *number * (4.0 / 3.0) : *number;
  }

  // The app comes before the owner here, the reverse of Application's constructor. No environment
  // is set, so a cache lookup with this result passes none either.
  return ComponentInfo(app, owner, linkName, params, std::move(record), std::nullopt, ComponentInfo::Type::component(), kind,
                       false, inlineHeight, std::nullopt, name.empty() ? std::nullopt : std::optional<std::string>(name));
}

std::optional<Component> HtmlParserUtil::component(const ComponentInfo& from) {
  const Application application(from.applicationInfo.applicationOwnerName, from.applicationInfo.applicationLinkName);
  std::optional<SectionList> sections = detail::sectionListFromCache(application, from.environmentInfo);
  if (!sections) return std::nullopt;
  for (const Section& section : sections->sections()) {
    for (const Component& candidate : section.components()) {
      // A matching name alone does not end the search: a component of another type with the same
      // link name is passed over and the loops go on.
      if (candidate.componentLinkName() != from.componentLinkName) continue;
      if (candidate.type() == ComponentType::pivotChart || candidate.type() == ComponentType::pivotTable) return candidate;
    }
  }
  return std::nullopt;
}

Iframe HtmlParserUtil::iframe(const DOMElement& from) {
  const DOMAttributes& attributes = from.attributes();
  std::string heightText = attributes.get("height");
  // The fallback depends on the text being empty, not on it being unreadable: height="auto" gives
  // no height even if the other attribute holds a number.
  if (heightText.empty()) heightText = attributes.get("om_mobileviewheight");
  std::optional<Iframe::HeightValue> height;
  if (auto number = heightNumber(heightText)) {
    // The unit is kept in the value, so 300pt stays 300 points here, whereas component() converts
    // it to 400 pixels.
    height = parserUtilEndsWith(heightText, "pt") ? Iframe::HeightValue::point(*number) : Iframe::HeightValue::pixel(*number);
  }
  return Iframe(attributes.get("name"), attributes.get("src"), height);
}

std::string HtmlParserUtil::deletingSuffix(const std::vector<std::string>& suffixes, const std::string& from) {
  for (const std::string& suffix : suffixes) {
    // Returns at the first match, so at most one suffix is removed: "12pxpt" becomes "12px" with
    // the units px and pt.
    if (parserUtilEndsWith(from, suffix)) return from.substr(0, from.size() - suffix.size());
  }
  return from;
}

}  // namespace omcore
