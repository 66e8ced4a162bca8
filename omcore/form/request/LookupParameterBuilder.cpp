/*
 * Describes the chain of lookup hops behind an opened form as named request parameters, and
 * recognises those same names in outside input. Building and recognising share the constants
 * below, so a new parameter has to be added to both functions. No state is kept: the environment
 * suffix is worked out once per build and appended to the opening form's app name and to each
 * hop's.
 */
#include "omcore/form/request/LookupParameterBuilder.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "omcore/core/Environment.h"
#include "omcore/core/OMCoreFrameworkDelegate.h"
#include "omcore/core/SDKManager.h"
#include "omcore/core/StringExtensions.h"
#include "omcore/form/model/FormAccessType.h"

namespace omcore {

namespace {

// The names of the context's items, made here only.
constexpr std::string_view kBaseAccessType = "baseAccessType";
constexpr std::string_view kChildFormAccessType = "childFormAccessType";
constexpr std::string_view kChildAppLinkName = "childAppLinkName";
constexpr std::string_view kChildFormLinkName = "childFormLinkName";
constexpr std::string_view kChildFieldLabelName = "childFieldLabelName";
constexpr std::string_view kChildSubformField = "childSubformField";
constexpr std::string_view kLookupCount = "om_lookupCount";
// Each hop's items: the prefix and the hop's number counted from 1.
constexpr std::string_view kHopLabelName = "om_childlabelname_";
constexpr std::string_view kHopSubformField = "om_childsubformfield_";
constexpr std::string_view kHopFormName = "om_childformname_";
constexpr std::string_view kHopAppName = "om_childappname_";

std::string accessTypeText(FormAccessType type) { return std::to_string(rawValue(type)); }

std::string hopName(std::string_view prefix, const std::string& number) { return std::string(prefix) + number; }

}  // namespace

// Compares in lower case on both sides for the fixed names, then tries the numbered hop names.
bool LookupParameterBuilder::isLookupContextParameter(std::string_view name) {
  const std::string lowered = detail::asciiLowercased(name);
  for (std::string_view fixed :
       {kBaseAccessType, kChildFormAccessType, kChildAppLinkName, kChildFormLinkName, kChildFieldLabelName,
        kChildSubformField, kLookupCount, LookUpParameterKeys::lookupFieldName, LookUpParameterKeys::isFromSubForm}) {
    if (lowered == detail::asciiLowercased(fixed)) return true;
  }
  // The prefixes are compared as written, which works because all four are already in lower case;
  // a capital letter in one would stop its hop names from matching.
  for (std::string_view prefix : {kHopLabelName, kHopSubformField, kHopFormName, kHopAppName}) {
    // A bare prefix has to be turned away here, because all_of is true for an empty range.
    // "OM_ChildAppName_12" leaves "12" and matches, while "om_childappname_1a" does not.
    if (!lowered.starts_with(prefix) || lowered.size() == prefix.size()) continue;
    const std::string_view number = std::string_view(lowered).substr(prefix.size());
    if (std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
  }
  return false;
}

// The delegate is asked only when the form carries no environment information of its own.
std::optional<std::string> LookupParameterBuilder::getEnvironment(const FormInfo& formInfo) {
  std::optional<Environment> environment;
  if (const auto info = formInfo.environmentInfo()) {
    environment = info->environment;
  } else if (const auto manager = SDKManager::shared()) {
    if (const auto delegate = manager->sdkDelegate()) environment = delegate->selectedEnvironment();
  }
  if (!environment) return std::nullopt;
  // The hyphen belongs to the suffix, so callers can append the result directly, and an absent
  // environment becomes an empty suffix: "shop" turns into "shop-stage" or stays "shop".
  return "-" + std::string(rawValue(*environment));
}

Parameters LookupParameterBuilder::getParameters(const LookUpAPIConfiguration& assistant, bool isSorla) {
  const auto suffix = getEnvironment(assistant.formInfo).value_or("");
  const auto& hops = assistant.adapters;
  Parameters parameters;
  // The empty check also guards front() and back(), which are undefined on an empty container.
  // With a single hop both parameters carry the same mode.
  parameters.set(std::string(kBaseAccessType), hops.empty() ? "1" : accessTypeText(hops.front().parentFormAccessType));
  parameters.set(std::string(kChildFormAccessType), hops.empty() ? "1" : accessTypeText(hops.back().parentFormAccessType));
  const auto& path = assistant.fieldAccessPath;
  if (isSorla) {
    parameters.set(std::string(LookUpParameterKeys::lookupFieldName), "ID");
    parameters.set(std::string(LookUpParameterKeys::isFromSubForm),
                   path.kind() == FieldAccessPath::Case::subFormField ? "true" : "false");
  }
  parameters.set(std::string(kChildAppLinkName), assistant.formInfo.appLinkName() + suffix);
  parameters.set(std::string(kChildFormLinkName), assistant.formInfo.linkName());
  // For a subform field, linkName() gives the label item and fieldLinkName() the subform item. A
  // path of any other kind than these two sets neither.
  if (path.kind() == FieldAccessPath::Case::subFormField) {
    parameters.set(std::string(kChildFieldLabelName), path.linkName());
    parameters.set(std::string(kChildSubformField), path.fieldLinkName());
  } else if (path.kind() == FieldAccessPath::Case::field) {
    parameters.set(std::string(kChildFieldLabelName), path.linkName());
  }
  // The count equals the highest hop number written below: two hops give "2" and names ending in 1
  // and 2.
  parameters.set(std::string(kLookupCount), std::to_string(hops.size()));
  for (std::size_t index = 0; index < hops.size(); ++index) {
    const auto number = std::to_string(index + 1);
    const auto& hop = hops[index];
    const auto& field = hop.fieldName;
    if (field.kind() == FieldAccessPath::Case::subFormField) {
      parameters.set(hopName(kHopLabelName, number), field.linkName());
      parameters.set(hopName(kHopSubformField, number), field.fieldLinkName());
    } else if (field.kind() == FieldAccessPath::Case::field) {
      // A plain field fills both items with its own link name, unlike the opening field above,
      // which leaves its subform item out.
      parameters.set(hopName(kHopLabelName, number), field.linkName());
      parameters.set(hopName(kHopSubformField, number), field.linkName());
    }
    parameters.set(hopName(kHopFormName, number), hop.formName);
    parameters.set(hopName(kHopAppName, number), hop.appLinkName + suffix);
  }
  return parameters;
}

}  // namespace omcore
