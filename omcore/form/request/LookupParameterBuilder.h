#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "omcore/app/FormInfo.h"
#include "omcore/core/Parameters.h"
#include "omcore/form/model/LookUpAPIConfiguration.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The query parameters that tell the server where a form opened from a lookup field was opened
/// from: the access modes at both ends of the chain, the opening form and its field, and every
/// earlier hop, numbered from 1.
struct OMCORE_API LookupParameterBuilder {
  LookupParameterBuilder() = delete;

  struct LookUpParameterKeys {
    static constexpr std::string_view lookupFieldName = "lookupFieldName";
    static constexpr std::string_view isFromSubForm = "isFromSubForm";
  };

  /// In order: "baseAccessType" and "childFormAccessType" (the first and last hop's parent mode,
  /// "1" without hops); with `isSorla` "lookupFieldName" "ID" and "isFromSubForm"; then
  /// "childAppLinkName" (the opening form's app with the environment suffix), "childFormLinkName",
  /// "childFieldLabelName" and "childSubformField" (for a field or subform-field path),
  /// "om_lookupCount", and per hop "om_childlabelname_N", "om_childsubformfield_N",
  /// "om_childformname_N", "om_childappname_N" (with the suffix). Never fails.
  static Parameters getParameters(const LookUpAPIConfiguration& assistant, bool isSorla);

  /// Whether `name` is one `getParameters` can set, in any ASCII case: the fixed names above and
  /// the per-hop names with any decimal number. A value named like one of them would give the
  /// server a second value for the context's own item.
  static bool isLookupContextParameter(std::string_view name);

 private:
  /// "-stage", "-development" or "-production": the descriptor's environment, else the one the
  /// host's delegate selects; nothing when neither gives one.
  static std::optional<std::string> getEnvironment(const FormInfo& formInfo);
};

}  // namespace omcore
