/*
 * Builds the lookup context by taking its parts by value and moving or copying each into the
 * member of the same name, with no checks.
 */
#include "omcore/form/model/LookUpAPIConfiguration.h"

namespace omcore {

// Inside each initializer's parentheses the name means the parameter, not the member. A
// constructor body would also see the parameters, by then moved from, so code added there should
// read through this->. Members initialize in their declaration order, whatever order the list has.
LookUpAPIConfiguration::LookUpAPIConfiguration(std::string referenceAppLinkName, std::string referenceEnvironmentAppName,
                                               std::string referenceFormLinkName, FormAccessType formType,
                                               FormInfo formInfo, FieldAccessPath fieldAccessPath,
                                               std::optional<std::string> viewLinkName, std::string formUniqueID,
                                               FieldInfo fieldInfo, std::vector<LookUpAPIAdapter> adapters,
                                               std::optional<LookupPassParamConfiguration> lookupPassParamConfiguration)
    : referenceAppLinkName(std::move(referenceAppLinkName)),
      referenceEnvironmentAppName(std::move(referenceEnvironmentAppName)),
      referenceFormLinkName(std::move(referenceFormLinkName)),
      viewLinkName(std::move(viewLinkName)),
      formType(formType),
      formInfo(std::move(formInfo)),
      fieldAccessPath(std::move(fieldAccessPath)),
      fieldInfo(fieldInfo),
      formUniqueID(std::move(formUniqueID)),
      adapters(std::move(adapters)),
      lookupPassParamConfiguration(std::move(lookupPassParamConfiguration)) {}

}  // namespace omcore
