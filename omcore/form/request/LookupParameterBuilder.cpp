#include "omcore/form/request/LookupParameterBuilder.h"

#include <string>

#include "omcore/core/Environment.h"
#include "omcore/core/OMCoreFrameworkDelegate.h"
#include "omcore/core/SDKManager.h"
#include "omcore/form/model/FormAccessType.h"

namespace omcore {

namespace {

std::string accessTypeText(FormAccessType type) { return std::to_string(rawValue(type)); }

}  // namespace

std::optional<std::string> LookupParameterBuilder::getEnvironment(const FormInfo& formInfo) {
  std::optional<Environment> environment;
  if (const auto info = formInfo.environmentInfo()) {
    environment = info->environment;
  } else if (const auto manager = SDKManager::shared()) {
    if (const auto delegate = manager->sdkDelegate()) environment = delegate->selectedEnvironment();
  }
  if (!environment) return std::nullopt;
  return "-" + std::string(rawValue(*environment));
}

Parameters LookupParameterBuilder::getParameters(const LookUpAPIConfiguration& assistant, bool isSorla) {
  const auto suffix = getEnvironment(assistant.formInfo).value_or("");
  const auto& hops = assistant.adapters;
  Parameters parameters;
  parameters.set("baseAccessType", hops.empty() ? "1" : accessTypeText(hops.front().parentFormAccessType));
  parameters.set("childFormAccessType", hops.empty() ? "1" : accessTypeText(hops.back().parentFormAccessType));
  const auto& path = assistant.fieldAccessPath;
  if (isSorla) {
    parameters.set(std::string(LookUpParameterKeys::lookupFieldName), "ID");
    parameters.set(std::string(LookUpParameterKeys::isFromSubForm),
                   path.kind() == FieldAccessPath::Case::subFormField ? "true" : "false");
  }
  parameters.set("childAppLinkName", assistant.formInfo.appLinkName() + suffix);
  parameters.set("childFormLinkName", assistant.formInfo.linkName());
  if (path.kind() == FieldAccessPath::Case::subFormField) {
    parameters.set("childFieldLabelName", path.linkName());
    parameters.set("childSubformField", path.fieldLinkName());
  } else if (path.kind() == FieldAccessPath::Case::field) {
    parameters.set("childFieldLabelName", path.linkName());
  }
  parameters.set("om_lookupCount", std::to_string(hops.size()));
  for (std::size_t index = 0; index < hops.size(); ++index) {
    const auto number = std::to_string(index + 1);
    const auto& hop = hops[index];
    const auto& field = hop.fieldName;
    if (field.kind() == FieldAccessPath::Case::subFormField) {
      parameters.set("om_childlabelname_" + number, field.linkName());
      parameters.set("om_childsubformfield_" + number, field.fieldLinkName());
    } else if (field.kind() == FieldAccessPath::Case::field) {
      parameters.set("om_childlabelname_" + number, field.linkName());
      parameters.set("om_childsubformfield_" + number, field.linkName());
    }
    parameters.set("om_childformname_" + number, hop.formName);
    parameters.set("om_childappname_" + number, hop.appLinkName + suffix);
  }
  return parameters;
}

}  // namespace omcore
