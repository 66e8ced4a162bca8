/*
 * Turns a form's JSON meta, with an edited record's data if there is any, into a Form.
 * `readFormDefinition` reads everything in one synchronous run of steps whose order matters,
 * because later steps work on the results of earlier ones. `parseFormJSON` puts that result into a
 * promise and chains two passes to it: the CRM choice fetch, then the initial formulas, which see
 * the form the fetch delivered. Both passes call functions installed from outside and hand on the
 * form unchanged when there is none. `parseForm` starts the same path from the text of a whole
 * reply.
 */
#include "omcore/form/definition/FormParser.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "omcore/core/SDKManager.h"
#include "omcore/core/StringExtensions.h"
#include "omcore/form/definition/FieldParser.h"
#include "omcore/form/definition/FieldValueParser.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/FieldValueSetters.h"
#include "omcore/form/definition/FormLayerParsers.h"
#include "omcore/form/definition/FormLoadPasses.h"
#include "omcore/form/model/CompositeFieldValues.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/core/MintaraError.h"
#include "omcore/form/internal/FormFieldIndex.h"
#include "omcore/form/internal/FormMetaReading.h"
#include "omcore/page/OpenUrlParser.h"
#include "omcore/platform/Diagnostics.h"
#include "omcore/platform/Error.h"

namespace omcore {
namespace {

// This table and the texts below must stay in the same order, which must also be the order of the
// enum's own numbers. `rawValue` indexes the texts by enum number, while `formKeysFromRawValue`
// pairs both tables by position: `link_name` is text 6 and gives key 6, `linkName`.
constexpr std::array<FormParser::FormKeys, 25> kFormKeys = {
    FormParser::FormKeys::hasOnLoad,       FormParser::FormKeys::hasEditOnLoad,  FormParser::FormKeys::buttons,
    FormParser::FormKeys::locationInfo,    FormParser::FormKeys::timeZone,       FormParser::FormKeys::rules,
    FormParser::FormKeys::linkName,        FormParser::FormKeys::geoLocation,    FormParser::FormKeys::successMessage,
    FormParser::FormKeys::displayName,     FormParser::FormKeys::allowBulkSubmit, FormParser::FormKeys::fields,
    FormParser::FormKeys::dateFormat,      FormParser::FormKeys::formType,       FormParser::FormKeys::geoFence,
    FormParser::FormKeys::captcha,         FormParser::FormKeys::formLayout,     FormParser::FormKeys::fieldLayout,
    FormParser::FormKeys::is24HourFormat,  FormParser::FormKeys::isAdminUser,    FormParser::FormKeys::nexturl,
    FormParser::FormKeys::openin,          FormParser::FormKeys::value,          FormParser::FormKeys::hasDrafts,
    FormParser::FormKeys::isDraftEnabled};
// The size is fixed, so a forgotten entry still compiles: the texts after the gap move up by one
// and the last one is empty.
constexpr std::array<std::string_view, 25> kFormKeyTexts = {
    "has_on_load", "has_edit_on_load", "buttons",     "location_info",     "time_zone",     "rules",
    "link_name",   "geo_location",     "success_message", "display_name",  "allow_bulk_submit", "fields",
    "date_format", "form_type",        "geo_fence",   "captcha",           "form_layout",   "field_layout",
    "is_24_hour_format", "is_admin_user", "nexturl",  "openin",            "value",         "has_drafts",
    "is_draft_enabled"};

std::string_view formKey(FormParser::FormKeys key) { return rawValue(key); }

/// The meta's "geo_fence" object read with plain look-ups: numbers only, texts only.
GeoFence formReaderGeoFence(const JSON& object) {
  // A missing key and a number written as text both give 0, so a radius of "50" in quotes is read
  // as 0.
  auto number = [&](const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_number() ? found->get<double>() : 0.0;
  };
  auto text = [&](const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  return GeoFence(number("latitude"), number("longitude"), number("radius"), text("unit"), text("message"));
}

/// The signed-in user works as a shared user unless the host names a user equal to the workspace.
/// Before the framework is configured there is no host to ask, which counts as no name.
bool formReaderIsSharedUser(const ComponentProtocol& component) {
  const auto manager = SDKManager::shared();
  const auto delegate = manager ? manager->sdkDelegate() : nullptr;
  const std::optional<std::string> userName = delegate ? delegate->userName() : std::nullopt;
  // Without a name the first test already answers true, so the comparison only runs when there is
  // a name to compare.
  return !userName || !String::canonicallyEqual(*userName, component.workSpaceName());
}

/// The next URL the meta's "nexturl" names, or nothing when it names none.
std::optional<OpenUrlTask> formReaderNextURL(const JSONDictionary& metaDict, const ComponentProtocol& component) {
  const auto nextURL = metaDict.object(formKey(FormParser::FormKeys::nexturl));
  if (!nextURL) return std::nullopt;
  const auto window = detail::formMetaText(*nextURL, formKey(FormParser::FormKeys::openin));
  const auto type = detail::formMetaText(*nextURL, "type");
  const auto value = detail::formMetaText(*nextURL, formKey(FormParser::FormKeys::value));
  // All three texts are required: an entry with a value but no type counts as no next URL.
  if (!window || !type || !value) return std::nullopt;
  std::string urlString;
  if (*type == "form") {
    // Component types become a fragment address, so type `form` with value `Order` gives
    // `#Form:Order`. Only type `url` passes its value on unchanged.
    urlString = "#Form:" + *value;
  } else if (*type == "report") {
    urlString = "#Report:" + *value;
  } else if (*type == "page") {
    urlString = "#Page:" + *value;
  } else if (*type == "url") {
    urlString = *value;
  } else {
    // An unknown type is treated like a missing next URL and does not fail the load.
    return std::nullopt;
  }
  OpenUrlParser::WithWindowString options;
  options.urlString = std::move(urlString);
  options.windowString = *window;
  options.application = std::make_shared<const Application>(component.workSpaceName(), component.appLinkName());
  return OpenUrlParser(std::move(options)).parse();
}

/// Writes the values a lookup passes into the fields that receive them, in place.
void formReaderWritePassedValues(std::vector<Field>& fields, const LookupPassParamConfiguration::ParamValues& passed) {
  for (Field& field : fields) {
    const FieldAccessPath ownPath = FieldAccessPath::field(field->linkName());
    const auto* composite = field.typeCast<CompositeFieldProtocol>();
    // A composite field can receive a value as a whole or one sub-field at a time. An entry under
    // the field's own path takes precedence, and the sub-field entries are then not looked at.
    if (composite != nullptr && passed.find(ownPath) == passed.end()) {
      const std::size_t subFieldCount = composite->subFields.size();  // `edit` below may move the field
      for (std::size_t k = 0; k < subFieldCount; ++k) {
        // Fetched again in each round, since the edit of the round before may have given the field
        // new storage and left an older reference dangling.
        const SubField& subField = field.typeCast<CompositeFieldProtocol>()->subFields[k];
        const auto entry =
            passed.find(FieldAccessPath::compositeField(field->linkName(), subFieldProtocol(subField).linkName));
        if (entry == passed.end() || !entry->second) continue;
        // The decision gets both the passed value and the present one, and returns the merged
        // input to write. No answer, or one that says not to update, keeps the present value.
        const auto update = FormParser::shouldUpdatePassedLookupParam(*entry->second, getValue(subField));
        if (!update || !update->shouldUpdate) continue;
        setInputValue(field.edit<CompositeFieldProtocol>()->subFields[k], update->mergedInputValues);
      }
      continue;
    }
    const auto entry = passed.find(ownPath);
    // An entry without a value changes nothing. For a composite field it still counts as an entry
    // for the whole field, so the sub-fields stay as they are too.
    if (entry == passed.end() || !entry->second) continue;
    const auto update = FormParser::shouldUpdatePassedLookupParam(*entry->second, getValue(field));
    if (!update || !update->shouldUpdate) continue;
    // When `setValueFor` returns nothing, the field keeps its old value and the loop goes on.
    if (auto changed = setValueFor(field, update->mergedInputValues)) field = std::move(*changed);
  }
}

}  // namespace

// The enum number is used as an index without a range check, so a key added to the enum needs its
// text in the table first.
std::string_view rawValue(FormParser::FormKeys key) noexcept { return kFormKeyTexts[static_cast<std::size_t>(key)]; }

std::optional<FormParser::FormKeys> formKeysFromRawValue(std::string_view rawValue) noexcept {
  // Texts are compared exactly, so `Link_Name` finds nothing.
  for (std::size_t i = 0; i < kFormKeyTexts.size(); ++i) {
    if (kFormKeyTexts[i] == rawValue) return kFormKeys[i];
  }
  return std::nullopt;
}

std::span<const FormParser::FormKeys> allFormKeys() noexcept { return kFormKeys; }

bool FormParser::isDraftSupported(bool isDraftEnabledValueFromMeta, bool isStateless, FormAccessType formType,
                                  const std::optional<EnvironmentInfo>& environmentInfo) {
  if (!isDraftEnabledValueFromMeta || isStateless) return false;
  // Missing environment information does not rule drafts out; only a known environment other than
  // production does.
  if (environmentInfo && environmentInfo->environment != Environment::production) return false;
  // For example, an enabled form that is not stateless and runs in production supports drafts as a
  // live form but not as a bulk edit.
  return formType == FormAccessType::liveForm || formType == FormAccessType::viewAddForm;
}

// Unreadable form-level keys fall back to defaults, but a button, field list or rule list that
// cannot be read leaves this method as an exception. `parseFormJSON` turns an `Error` into a
// rejected promise; a direct caller has to catch it. The step numbers are not the running order:
// step 15 runs before step 12.
FormReading FormParser::readFormDefinition(const std::optional<JSONDictionary>& dataDict, const JSONDictionary& metaDict,
                                           FormAccessType formtype, const ComponentProtocol& component,
                                           const std::optional<FormParserQueryAdapter>& adapter,
                                           bool shouldFocusFirstField) const {
  using detail::formMetaBool;
  using detail::formMetaInteger;
  using detail::formMetaText;
  using Key = FormKeys;

  // 1. Form-level keys; each takes its default when missing or unreadable.
  FormSettings settings;
  // `has_edit_on_load` counts only when `has_on_load` is missing or unreadable. A readable false
  // in `has_on_load` stands even if the other key is true.
  if (auto onLoad = formMetaBool(metaDict, formKey(Key::hasOnLoad))) {
    settings.hasOnLoad = *onLoad;
  } else {
    settings.hasOnLoad = formMetaBool(metaDict, formKey(Key::hasEditOnLoad)).value_or(false);
  }
  settings.timeZone = formMetaText(metaDict, formKey(Key::timeZone)).value_or("");
  // A meta without a link name takes the one of the component that was asked for.
  std::string linkName = formMetaText(metaDict, formKey(Key::linkName)).value_or(component.linkName());
  const bool geoLocation = formMetaBool(metaDict, formKey(Key::geoLocation)).value_or(false);
  std::string successMessage = formMetaText(metaDict, formKey(Key::successMessage)).value_or("");
  settings.displayName = formMetaText(metaDict, formKey(Key::displayName)).value_or("");
  settings.allowBulkSubmit = formMetaBool(metaDict, formKey(Key::allowBulkSubmit)).value_or(false);
  settings.dateFormat = formMetaText(metaDict, formKey(Key::dateFormat)).value_or("");
  settings.captcha = formMetaText(metaDict, formKey(Key::captcha)).value_or("");
  settings.is24HourFormat = formMetaBool(metaDict, formKey(Key::is24HourFormat)).value_or(false);
  settings.isAdminUser = formMetaBool(metaDict, formKey(Key::isAdminUser)).value_or(false);
  settings.environmentInfo = component.environmentInfo();

  // 2. and 3. The shared-user test and the field parser's context.
  FieldParser fieldParser;
  fieldParser.isSharedUser = formReaderIsSharedUser(component);
  // Taken from the settings just read, as are the date properties below, so the form-level keys
  // have to be read before the field parser is set up.
  fieldParser.isAdminUser = settings.isAdminUser;
  fieldParser.dateTimeFormatProperties =
      DateTimeFormatProperties{settings.dateFormat, settings.timeZone, settings.is24HourFormat};

  // 4. Layout, location and state.
  const auto layoutCode = formMetaInteger(metaDict, formKey(Key::formLayout));
  // A missing code and a code that matches no layout both end in the right-hand layout.
  settings.layoutType =
      layoutCode ? formLayoutTypeFromRawValue(*layoutCode).value_or(FormLayoutType::right) : FormLayoutType::right;
  // Either of the two keys is enough to switch location on.
  settings.isGeoLocationEnabled =
      geoLocation || formMetaBool(metaDict, formKey(Key::locationInfo)).value_or(false);
  const auto formTypeText = formMetaText(metaDict, formKey(Key::formType));
  // A missing `form_type` leaves the form not stateless; it takes a text other than "1" to make it
  // so.
  const bool isStateless = formTypeText && *formTypeText != "1";

  // 5. Geo-fence: present whenever the key holds an object, even an empty one.
  if (const auto fence = metaDict.object(formKey(Key::geoFence))) settings.geoFence = formReaderGeoFence(fence->jsonDict());

  // 6. Drafts.
  const bool hasDrafts = formMetaBool(metaDict, formKey(Key::hasDrafts)).value_or(false);
  // Decided before the buttons are read, because step 7 adds the draft button on this result and
  // the form's draft information uses it again.
  const bool draftsEnabled =
      isDraftSupported(formMetaBool(metaDict, formKey(Key::isDraftEnabled)).value_or(false), isStateless, formtype,
                       component.environmentInfo());

  // 7. Buttons; one that does not read fails the load.
  std::vector<Button> buttons;
  const auto buttonEntries = metaDict.array<JSONDictionary>(formKey(Key::buttons));
  if (buttonEntries) {
    for (const JSONDictionary& entry : *buttonEntries) buttons.emplace_back(entry);
  }
  if (draftsEnabled) {
    // Built as a meta entry so that it is read by the same Button constructor as the entries of
    // the meta.
    JSON draftButton = JSON::object();
    draftButton["type"] = rawValue(ButtonType::saveAsDraft);
    draftButton["link_name"] = "save_as_drafts";
    draftButton["display_name"] = "";
    draftButton["action_type"] = 1;
    // Numbered after the entries of the meta: two buttons there give the draft button number 3,
    // and a missing list gives it number 1.
    draftButton["sequence_number"] = static_cast<std::int64_t>(buttonEntries ? buttonEntries->size() : 0) + 1;
    draftButton["has_on_click"] = "true";
    buttons.emplace_back(JSONDictionary(std::move(draftButton)));
  }

  // 8. Fields; a list the field parser refuses fails the load.
  FieldDetails details{{}, fieldParser.isSharedUser, {}};
  if (const auto layout = metaDict.array<JSONDictionary>(formKey(Key::fieldLayout))) {
    details = fieldParser.parseAllFieldsV2(*layout, formtype, std::nullopt);
  }

  // 9. Field index and AI field links.
  detail::FormFieldIndex index =
      detail::buildFormFieldIndex(std::move(details.fields), settings.dateFormat, settings.timeZone, settings.is24HourFormat);

  // 10. An edited record's values, laid in by position (so the index stays valid).
  if (dataDict) {
    FieldValueParser::FieldDictionary positions;
    positions.reserve(index.fields.size());
    for (std::size_t i = 0; i < index.fields.size(); ++i) {
      // If two fields have the same link name, the later position overwrites the earlier one in
      // this map.
      positions[index.fields[i]->linkName()] = static_cast<std::int64_t>(i);
    }
    // The positions are only right for the fields in exactly this order. `index.fields` is given
    // away here and must not be read until it is taken back after the iteration.
    FieldValueParser recordValues(*dataDict, std::move(positions), std::move(index.fields));
    recordValues.iterateFields();
    index.fields = std::move(recordValues.fields);
  }

  // 11. Values passed from a lookup.
  if (lookupConfiguration && lookupConfiguration->lookupPassParamConfiguration) {
    // Runs after the record's values are in, so each passed value is weighed against what the
    // record holds and not against the field's default.
    formReaderWritePassedValues(index.fields, lookupConfiguration->lookupPassParamConfiguration->getParamValuesDict());
  }

  // 15 (made before the rules, which read the form as read so far).
  Form form(component.workSpaceName(), component.appLinkName(), std::move(linkName), std::move(index.fields),
            std::move(settings));
  form.openUrlInfo = component.openUrlInfo();
  form.appDisplayname = component.appDisplayname();
  form.buttons = std::move(buttons);
  form.formType = formtype;
  form.successMessage = std::move(successMessage);
  form.isStateless = isStateless;
  // Taken from the parsed field details, not straight from the field parser.
  form.isSharedUser = details.isSharedUser;
  form.draftInfo = DraftInfo(hasDrafts, draftsEnabled, std::nullopt);
  form.shouldFocusFirstField = shouldFocusFirstField;
  form.setQuvaFieldDictionary(std::move(index.quvaFieldDictionary));
  form.setCustomQuvaInformationDict(std::move(index.customQuvaInformationDict));

  // 12. Rules: not read for a bulk edit; a list the rule parser refuses fails the load.
  if (formtype != FormAccessType::bulkEditForm) {
    // The installed parser is needed only if the meta has a rule list, so a form without one loads
    // even when no parser is installed.
    if (const auto ruleEntries = metaDict.array<JSONDictionary>(formKey(Key::rules))) {
      const auto ruleParser = installedFormLayerParsers().ruleParser;
      if (!ruleParser) {
        // Dropping the rules would open a form whose client-side rules silently never run.
        throw Error(UsageError{"The form meta carries rules, and no rule parser is installed "
                               "(Mintara::configure installs it)"});
      }
      form.setRules(ruleParser(*ruleEntries, form));
      // The flag follows the presence of the list, so an empty rule list sets it as well.
      form.setHasRule(true);
    }
  }

  // 13. The open-URL query's overrides.
  if (adapter) {
    // An empty text in the adapter means no override, and the meta's message stays. The button
    // labels below follow the same rule.
    if (!adapter->successMessage.empty()) form.successMessage = adapter->successMessage;
    for (Button& button : form.buttons) {
      if (button.buttonType() == ButtonType::submit && !adapter->submitValue.empty()) {
        button.displayName = adapter->submitValue;
      } else if (button.buttonType() == ButtonType::reset && !adapter->resetValue.empty()) {
        button.displayName = adapter->resetValue;
      }
    }
    // Can be assigned without a test, since nothing has set the next URL before this point.
    form.nextURL = adapter->nextURL;
  }

  // 14. A next URL the meta names wins over the adapter's.
  if (auto nextURL = formReaderNextURL(metaDict, component)) form.nextURL = std::move(nextURL);

  // The formula paths travel next to the form because only the later formula pass needs them.
  return FormReading{std::move(form), std::move(details.initialFormulaFieldPaths)};
}

// A failed reading is reported through the returned promise, so callers have one place to handle
// it. Only `Error` is converted; any other exception type leaves the call directly.
Promise<Form> FormParser::parseFormJSON(const std::optional<JSONDictionary>& dataDict, const JSONDictionary& metaDict,
                                        FormAccessType formtype, const ComponentProtocol& component,
                                        const std::optional<FormParserQueryAdapter>& adapter,
                                        bool shouldFocusFirstField) const {
  std::optional<FormReading> reading;
  try {
    reading = readFormDefinition(dataDict, metaDict, formtype, component, adapter, shouldFocusFirstField);
  } catch (const Error& error) {
    return Promise<Form>::rejected(error);
  }
  // 16. The follow-up passes, on the default queue, one after the other.
  const FormParser parser = *this;
  // The callbacks can run after this call has returned, so they hold a copy of the parser and
  // share ownership of the paths instead of referring to either.
  auto paths = std::make_shared<const std::vector<FieldAccessPath>>(std::move(reading->executeFormulaInField));
  return Promise<Form>::fulfilled(std::move(reading->form))
      .then([parser](const Form& form) { return parser.initialCRMFieldChoiceFetch(form); })
      .then([parser, paths, formtype](const Form& form) {
        // The component describes the form as the first pass delivered it. It is a temporary,
        // which is enough because the formula pass copies what it needs before it returns.
        return parser.initialFormulaExecution(form, FormComponent(form), *paths, formtype);
      });
}

// Returns nothing when the text is not a JSON object or has no `meta` object. A meta that is there
// but cannot be read gives a rejected promise instead, so callers have two kinds of failure to
// handle. The form is read as a live form, without record data or query overrides.
std::optional<Promise<Form>> FormParser::parseForm(std::string_view JsonString, const ComponentProtocol& component) const {
  const Data bytes(JsonString.begin(), JsonString.end());
  const auto reply = JSONParserUtil::jsonDictionary(bytes);
  if (!reply) return std::nullopt;
  const auto meta = reply->object("meta");
  if (!meta) return std::nullopt;
  return parseFormJSON(std::nullopt, *meta, FormAccessType::liveForm, component, std::nullopt, true);
}

Promise<Form> FormParser::initialCRMFieldChoiceFetch(const Form& form) const {
  // The CRM request service lives in the lookup layer, which installs the pass.
  if (const auto fetch = installedInitialCRMFieldChoiceFetch()) return fetch(form);
  return Promise<Form>::fulfilled(form);
}

namespace {

// The component a formula request is sent for, copied: the pass outlives the caller's descriptor.
class FormulaPassComponent final : public ComponentProtocol {
 public:
  // Every value is read once, here, and `from` is not kept, so later changes to the original do
  // not reach the requests.
  explicit FormulaPassComponent(const ComponentProtocol& from)
      : workSpaceName_(from.workSpaceName()),
        appLinkName_(from.appLinkName()),
        linkName_(from.linkName()),
        appDisplayname_(from.appDisplayname()),
        displayName_(from.displayName()),
        notificationEnabled_(from.notificationEnabled()),
        type_(from.type()),
        openUrlInfo_(from.openUrlInfo()),
        environmentInfo_(from.environmentInfo()) {}

  std::string workSpaceName() const override { return workSpaceName_; }
  std::string appLinkName() const override { return appLinkName_; }
  std::string linkName() const override { return linkName_; }
  std::optional<std::string> appDisplayname() const override { return appDisplayname_; }
  std::string displayName() const override { return displayName_; }
  bool notificationEnabled() const override { return notificationEnabled_; }
  ComponentType type() const override { return type_; }
  std::optional<ComponentOpenUrlInfo> openUrlInfo() const override { return openUrlInfo_; }
  std::optional<EnvironmentInfo> environmentInfo() const override { return environmentInfo_; }

 private:
  std::string workSpaceName_;
  std::string appLinkName_;
  std::string linkName_;
  std::optional<std::string> appDisplayname_;
  std::string displayName_;
  bool notificationEnabled_;
  ComponentType type_;
  std::optional<ComponentOpenUrlInfo> openUrlInfo_;
  std::optional<EnvironmentInfo> environmentInfo_;
};

using FormulaFold = std::function<Form(const Form&)>;

}  // namespace

Promise<Form> FormParser::initialFormulaExecution(const Form& newForm, const ComponentProtocol& component,
                                                  const std::vector<FieldAccessPath>& executeFormulaInField,
                                                  FormAccessType formAccessType) const {
  const auto run = installedFormLayerParsers().formulaRun;
  // With no formula to run or no runner installed, the form is handed back at once and nothing is
  // sent.
  if (executeFormulaInField.empty() || !run) return Promise<Form>::fulfilled(newForm);

  const auto sentFor = std::make_shared<const FormulaPassComponent>(component);
  // Holds what all requests have in common. Each request starts as a copy and adds its own form,
  // executing field and, for a subform, the subform's name and row.
  InitialFormulaRequest common;
  common.component = sentFor;
  common.formAccessType = formAccessType;
  common.recordLinkID = recordID;
  common.reportLinkName = viewLinkName;
  common.lookupAssistant = lookupConfiguration;

  // One request for the main form (its first top-level path) and one per subform (its first
  // path). The answers count only together: one failed request leaves the form as read.
  std::vector<Promise<FormulaFold>> pending;
  // A runner that throws at once is treated like a request that fails later: both become a
  // rejected promise and end in the same recovery below.
  const auto send = [&](InitialFormulaRequest request) {
    try {
      pending.push_back(run(request));
    } catch (const Error& error) {
      pending.push_back(Promise<FormulaFold>::rejected(error));
    }
  };
  bool mainFormSent = false;
  std::vector<std::string> subFormsSent;
  // With the paths `title`, `total`, `orders.qty` and `orders.price`, two requests go out: one for
  // the main form naming `title`, and one for `orders` naming `qty`.
  for (const FieldAccessPath& path : executeFormulaInField) {
    if (path.kind() == FieldAccessPath::Case::field) {
      if (mainFormSent) continue;
      mainFormSent = true;
      InitialFormulaRequest request = common;
      request.form = std::make_shared<const Form>(newForm);
      request.executingFieldName = path.linkName();
      send(std::move(request));
      continue;
    }
    // Paths into composite fields are passed over and cause no request.
    if (path.kind() != FieldAccessPath::Case::subFormField) continue;
    if (std::any_of(subFormsSent.begin(), subFormsSent.end(),
                    [&](const std::string& sent) { return String::canonicallyEqual(sent, path.linkName()); })) {
      continue;
    }
    // Noted before the subform is looked up, so a name that turns out not to be a subform is not
    // looked up again for its next path.
    subFormsSent.push_back(path.linkName());
    const auto found = newForm.getFieldAndIndex(FieldAccessPath::field(path.linkName()));
    const auto* subForm = found ? found->field.typeCast<SubFormField>() : nullptr;
    // A path whose subform is missing or of another kind is dropped and does not count as a failed
    // request.
    if (subForm == nullptr) continue;
    // The row made for a subform without rows lives only in this request's copy.
    Form copy = newForm;
    std::string entryId;
    if (!subForm->getEntries().empty()) {
      // Only the first row is named in the request, even if the subform has more.
      entryId = subForm->getEntries().front().entryId;
    } else {
      SubFormField withRow = *subForm;
      SubFormEntry row = SubFormField::createEmptyEntry(path.linkName(), withRow.fields, std::nullopt,
                                                        withRow.onLoadHiddenFields);
      // The id must be read before the row is moved into the subform on the next line.
      entryId = row.entryId;
      withRow.appendEntry(std::move(row));
      // `found->index` was found in `newForm` and fits the copy as well, since nothing in the copy
      // has been moved.
      copy.setField(Field(std::move(withRow)), found->index);
    }
    InitialFormulaRequest request = common;
    request.form = std::make_shared<const Form>(std::move(copy));
    request.subFormFieldName = path.linkName();
    // For a path into a subform, `linkName` is the subform and `fieldLinkName` the field inside
    // it.
    request.executingFieldName = path.fieldLinkName();
    request.entryId = entryId;
    send(std::move(request));
  }
  // Reached when every path was passed over, for instance because none of the named subforms
  // exists.
  if (pending.empty()) return Promise<Form>::fulfilled(newForm);
  // `all` settles at the first failure; answers that come in after it are not looked at.
  return all(std::move(pending))
      .map([newForm](const std::vector<FormulaFold>& answers) {
        // Folding starts from the form as read, not from the copies that were sent, so a row made
        // for a request is not in the result by itself. Each answer works on the outcome of the
        // one before, so with overlapping changes the later request wins.
        Form folded = newForm;
        for (const FormulaFold& fold : answers) folded = fold(folded);
        return folded;
      })
      .recover([newForm](const Error& error) {
        // A failure is logged and the form as read is delivered, so failed formulas do not stop
        // the form from opening.
        detail::warn("form", "initial formulas not applied, the form opens with its defaults: " + error.description());
        return newForm;
      });
}

// All three values go into every initial formula request. The lookup configuration is also used
// while reading, where it supplies the values passed into the fields.
FormParser::FormParser(std::string recordID, std::string viewLinkName,
                       std::optional<LookUpAPIConfiguration> lookupConfiguration)
    : recordID(std::move(recordID)),
      viewLinkName(std::move(viewLinkName)),
      lookupConfiguration(std::move(lookupConfiguration)) {}

}  // namespace omcore
