#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omcore/app/FormInfo.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/form/model/LookupPassParamConfiguration.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// One earlier hop of a chain of forms opened from lookup fields.
struct OMCORE_API LookUpAPIAdapter {
  std::string appLinkName;
  /// The lookup field at that hop, from which the next form of the chain was opened.
  FieldAccessPath fieldName = FieldAccessPath::field("");
  std::string formName;
  /// The access mode of the form at that hop's parent.
  FormAccessType parentFormAccessType = FormAccessType::liveForm;
};

/// The context of a form opened from a lookup field of another form (the lookup context): which
/// form it refers to and how it is opened, the opening form and its lookup field, the earlier hops,
/// and the values the opening form passes in. The host builds it with every member given; the form
/// reader reads the passed values, the request builders (`LookupParameterBuilder`) the opening
/// form, its field and the hops. A value: every member can be read and replaced.
struct OMCORE_API LookUpAPIConfiguration {
  struct FieldInfo {
    /// All choices of the lookup field were loaded.
    bool fetchedAllChoices = false;
  };

  /// Stores each argument in the member of the same name. The order is not the members' order:
  /// the form type, the opening form and its field come before the report and the form id.
  LookUpAPIConfiguration(std::string referenceAppLinkName, std::string referenceEnvironmentAppName,
                         std::string referenceFormLinkName, FormAccessType formType, FormInfo formInfo,
                         FieldAccessPath fieldAccessPath, std::optional<std::string> viewLinkName,
                         std::string formUniqueID, FieldInfo fieldInfo, std::vector<LookUpAPIAdapter> adapters,
                         std::optional<LookupPassParamConfiguration> lookupPassParamConfiguration);

  /// The application and link name of the form being opened.
  std::string referenceAppLinkName;
  std::string referenceEnvironmentAppName;
  std::string referenceFormLinkName;
  std::optional<std::string> viewLinkName;
  /// The access mode in which the referenced form is opened.
  FormAccessType formType = FormAccessType::lookupForm;
  /// The form that holds the lookup field (the opening form): its app and link name and its
  /// environment go with every request of the opened form.
  FormInfo formInfo;
  /// The lookup field inside the opening form.
  FieldAccessPath fieldAccessPath = FieldAccessPath::field("");
  FieldInfo fieldInfo;
  /// The opening form's `Form::getUniqueID()`.
  std::string formUniqueID;
  /// The earlier hops, in order; empty when the opening form was not opened from a lookup.
  std::vector<LookUpAPIAdapter> adapters;
  /// The values captured from the opening form, to pass into the opened one.
  std::optional<LookupPassParamConfiguration> lookupPassParamConfiguration;
};

}  // namespace omcore
