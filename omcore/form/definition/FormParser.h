#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/app/OpenUrlTask.h"
#include "omcore/core/Environment.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/form/model/LookUpAPIConfiguration.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

// The form definition reader: a form-meta reply (and an edited record's data) into a `Form`.

namespace omcore {

/// Overrides that an open-URL query carries for the form it opens.
struct OMCORE_API FormParserQueryAdapter {
  /// Replaces the form's success message when not empty.
  std::string successMessage;
  /// The next URL to use unless the form meta names one.
  std::optional<OpenUrlTask> nextURL;
  /// New label of the form's submit buttons when not empty.
  std::string submitValue;
  /// New label of the form's reset buttons when not empty.
  std::string resetValue;
};

/// Whether a value passed from a lookup is to be written into the receiving field, and the value
/// converted into the receiving field's kind.
struct OMCORE_API PassedLookupParamUpdate {
  bool shouldUpdate = false;
  InputValues mergedInputValues = InputValues::noValueFound();
};

/// What the synchronous part of a form load gives: the form and the fields whose formulas run once
/// the form opens.
struct OMCORE_API FormReading {
  Form form;
  std::vector<FieldAccessPath> executeFormulaInField;
};

/// The context of one form load: the record being edited, the report the form was opened from and,
/// for a form opened from a lookup field of another form, the lookup context. The reader and its
/// passes are operations on it. A value; the promise steps of a load carry copies.
class OMCORE_API FormParser {
 public:
  /// The keys of the form meta.
  enum class FormKeys {
    hasOnLoad,
    hasEditOnLoad,
    buttons,
    locationInfo,
    timeZone,
    rules,
    linkName,
    geoLocation,
    successMessage,
    displayName,
    allowBulkSubmit,
    fields,
    dateFormat,
    formType,
    geoFence,
    captcha,
    formLayout,
    fieldLayout,
    is24HourFormat,
    isAdminUser,
    nexturl,
    openin,
    value,
    hasDrafts,
    isDraftEnabled,
  };

  /// Link id of the record being edited; empty when none.
  std::string recordID;
  /// Link name of the report the form was opened from; empty when none.
  std::string viewLinkName;
  /// Present when the form is opened from a lookup field of another form.
  std::optional<LookUpAPIConfiguration> lookupConfiguration;

  FormParser() = default;
  FormParser(std::string recordID, std::string viewLinkName, std::optional<LookUpAPIConfiguration> lookupConfiguration);

  /// Reads a form meta (and, for a record being edited, its data `dataDict`) into a form, then runs
  /// the follow-up passes (initial CRM choices, then initial formulas) on the promise library's
  /// default queue and fulfils with the form the last one delivers. Every meta key is optional and
  /// takes its default when missing or unreadable. Exactly three failures reject, with the error
  /// thrown: a button entry that does not read, a field list the field parser refuses, and a rule
  /// list the rule parser refuses (or a rule list with no rule parser installed); the promise is
  /// then rejected at once and no pass runs. The reading runs synchronously in the call.
  Promise<Form> parseFormJSON(const std::optional<JSONDictionary>& dataDict, const JSONDictionary& metaDict,
                              FormAccessType formtype, const ComponentProtocol& component,
                              const std::optional<FormParserQueryAdapter>& adapter, bool shouldFocusFirstField) const;

  /// The synchronous part of `parseFormJSON`: the form as read, before the follow-up passes, and
  /// the fields whose formulas the passes run. Throws the three failures as `Error`.
  FormReading readFormDefinition(const std::optional<JSONDictionary>& dataDict, const JSONDictionary& metaDict,
                                 FormAccessType formtype, const ComponentProtocol& component,
                                 const std::optional<FormParserQueryAdapter>& adapter,
                                 bool shouldFocusFirstField) const;

  /// The text of a whole form reply: its "meta" object read as a `liveForm` without record data or
  /// adapter, focusing the first field. Absent when the text is not a JSON object or has no object
  /// under "meta".
  std::optional<Promise<Form>> parseForm(std::string_view JsonString, const ComponentProtocol& component) const;

  /// Whether the form offers drafts: the meta enables them, the environment is production (or
  /// none), the form is opened to add a record (`liveForm`, `viewAddForm`) and it is not stateless.
  static bool isDraftSupported(bool isDraftEnabledValueFromMeta, bool isStateless, FormAccessType formType,
                               const std::optional<EnvironmentInfo>& environmentInfo);

  /// Whether the value `param` passed from a lookup is to be written into a field whose current
  /// value is `popFormFieldValue`, and the value converted into that field's kind; absent when the
  /// pairing does not convert. Reads none of the parser's members.
  static std::optional<PassedLookupParamUpdate> shouldUpdatePassedLookupParam(const InputValues& param,
                                                                              const InputValues& popFormFieldValue);

  /// The pass that fetches the selected records of a new form's CRM fields: the one the lookup layer
  /// installs (`installInitialCRMFieldChoiceFetch`), or, before that, the form as read.
  Promise<Form> initialCRMFieldChoiceFetch(const Form& form) const;

  /// The pass that has the server calculate the formulas of fields with an initial value: one
  /// request for the main form (its first path) and one per subform (its first path, on the first
  /// row, or on a row made for the request alone). The answers count only together: when every
  /// request succeeds, each change set is carried into the form in request order; when any fails,
  /// the pass fulfils with `newForm` unchanged and uses no answer, including answers that arrive
  /// later, and the failure goes to the diagnostics sink (origin "form"). Never rejects. Fulfilled
  /// with `newForm` at once when the list is empty or no formula runner is installed.
  Promise<Form> initialFormulaExecution(const Form& newForm, const ComponentProtocol& component,
                                        const std::vector<FieldAccessPath>& executeFormulaInField,
                                        FormAccessType formAccessType) const;
};

/// The key text of each case ("has_on_load", ..., "is_draft_enabled").
OMCORE_API std::string_view rawValue(FormParser::FormKeys key) noexcept;
/// Exact; nothing for any other text.
OMCORE_API std::optional<FormParser::FormKeys> formKeysFromRawValue(std::string_view rawValue) noexcept;
/// The 25 cases in declaration order.
OMCORE_API std::span<const FormParser::FormKeys> allFormKeys() noexcept;

}  // namespace omcore
