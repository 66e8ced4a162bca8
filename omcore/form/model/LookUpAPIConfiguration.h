#pragma once

#include <optional>
#include <string>
#include <vector>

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
/// form it refers to and how it is opened, the lookup field, the earlier hops, and the values the
/// opening form passes in. The host builds it; the form reader reads the passed values.
///
/// The descriptor of the opening form (`formInfo`) joins this value with the form services, which
/// read it; the form layer reads none of it.
struct OMCORE_API LookUpAPIConfiguration {
  struct FieldInfo {
    /// All choices of the lookup field were loaded.
    bool fetchedAllChoices = false;
  };

  /// The application and link name of the form being opened.
  std::string referenceAppLinkName;
  std::string referenceEnvironmentAppName;
  std::string referenceFormLinkName;
  std::optional<std::string> viewLinkName;
  /// The access mode in which the referenced form is opened.
  FormAccessType formType = FormAccessType::lookupForm;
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
