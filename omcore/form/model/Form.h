#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/app/ComponentType.h"
#include "omcore/app/OpenUrlTask.h"
#include "omcore/core/Environment.h"
#include "omcore/form/model/Button.h"
#include "omcore/form/model/CustomisedQUVAInfo.h"
#include "omcore/form/model/Field.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/FieldList.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/form/model/RuleContainer.h"
#include "omcore/form/model/RulesLibrary.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Location.h"
#include "omcore/platform/Promise.h"

namespace omcore {

class Form;

/// The circle within which a form is to be filled, and the message for a location outside it.
class OMCORE_API GeoFence {
 public:
  GeoFence() = default;
  GeoFence(double regionLatitude, double regionLongitude, double radiusOfFence, std::string unit,
           std::string errorMessage);

  /// The centre, in degrees.
  double regionLatitude() const noexcept { return regionLatitude_; }
  double regionLongitude() const noexcept { return regionLongitude_; }
  /// The radius, in `unit()`.
  double radiusOfFence() const noexcept { return radiusOfFence_; }
  /// Compared in lower case: beginning with "k" is kilometres; "meter…" or "metre…" is metres;
  /// any other beginning with "m" is miles; anything else (the empty text included) is metres.
  const std::string& unit() const noexcept { return unit_; }
  const std::string& errorMessage() const noexcept { return errorMessage_; }

  /// Whether `location` lies within the fence; a location exactly on the circle lies inside.
  bool checkLocationLiesInFence(const Location& location) const;

  friend bool operator==(const GeoFence&, const GeoFence&) = default;

 private:
  double regionLatitude_ = 0;
  double regionLongitude_ = 0;
  double radiusOfFence_ = 0;
  std::string unit_;
  std::string errorMessage_;
};

/// A form's server-draft settings, replaced as a whole.
class OMCORE_API DraftInfo {
 public:
  DraftInfo() = default;
  DraftInfo(bool hasDrafts, bool isDraftsEnabled, std::optional<std::string> draftId);

  /// The server holds saved drafts of this form.
  bool hasDrafts() const noexcept { return hasDrafts_; }
  /// Drafts can be saved for this form (the form reader decides it).
  bool isDraftsEnabled() const noexcept { return isDraftsEnabled_; }
  /// The server draft the form was opened from; absent for a form that is no draft.
  const std::optional<std::string>& draftId() const noexcept { return draftId_; }

  friend bool operator==(const DraftInfo&, const DraftInfo&) = default;

 private:
  bool hasDrafts_ = false;
  bool isDraftsEnabled_ = false;
  std::optional<std::string> draftId_;
};

/// The settings of a form's definition that only the form reader sets; the host reads them through
/// the form's getters.
struct OMCORE_API FormSettings {
  /// The form has an on-load server script.
  bool hasOnLoad = false;
  /// Time zone and date format of the form's date and time values.
  std::string timeZone{};
  std::string dateFormat{};
  /// Times are shown and entered in 24-hour form.
  bool is24HourFormat = false;
  /// The form asks for the device location to go with each record.
  bool isGeoLocationEnabled = false;
  std::string displayName{};
  /// Records may be submitted in bulk.
  bool allowBulkSubmit = false;
  std::optional<GeoFence> geoFence{};
  /// The captcha setting as the form meta gives it.
  std::string captcha{};
  FormLayoutType layoutType = FormLayoutType::right;
  /// The signed-in user administers the application.
  bool isAdminUser = false;
  /// The environment of the form's application and the user id that goes with it.
  std::optional<EnvironmentInfo> environmentInfo{};

  friend bool operator==(const FormSettings&, const FormSettings&) = default;
};

/// A field found by path together with its position among the form's top-level fields.
struct OMCORE_API FieldAndIndex {
  Field field;
  std::int64_t index = 0;
};

/// A form handed on as a component descriptor: its names, display names, open-URL extras and
/// environment, the type `form`, notifications off.
class OMCORE_API FormComponent final : public ComponentProtocol {
 public:
  explicit FormComponent(const Form& form);

  std::string workSpaceName() const override;
  std::string appLinkName() const override;
  std::string linkName() const override;
  std::optional<std::string> appDisplayname() const override;
  std::string displayName() const override;
  bool notificationEnabled() const override { return false; }
  ComponentType type() const override { return ComponentType::form; }
  std::optional<ComponentOpenUrlInfo> openUrlInfo() const override;
  std::optional<EnvironmentInfo> environmentInfo() const override;

 private:
  std::string workSpaceName_;
  std::string appLinkName_;
  std::string linkName_;
  std::optional<std::string> appDisplayname_;
  std::string displayName_;
  std::optional<ComponentOpenUrlInfo> openUrlInfo_;
  std::optional<EnvironmentInfo> environmentInfo_;
};

/// One form of an application while it is open: its definition together with the current values
/// of its fields. A value: copies are independent, and a copy costs the same whatever the number of
/// fields (fields, field list, link-name index, rules and AI maps are shared until one copy changes
/// them). Fields read from a form are copies too; a changed field is put back with `setField`.
///
/// The form reader (`FormParser`) makes forms from the server's definition; the constructors serve
/// it, the other readers and tests. Lookups that find nothing give an absent result, an empty list,
/// false, or no change; no operation throws.
class OMCORE_API Form {
 public:
  using QuvaFieldDictionary = std::unordered_map<FieldAccessPath, std::vector<FieldAccessPath>>;
  using CustomQuvaInformation = std::unordered_map<FieldAccessPath, CustomisedQUVAInfo>;
  using RulesLibrary = omcore::RulesLibrary;

  /// A form without fields, with a new `uniqueID`.
  Form();
  Form(std::string workSpaceName, std::string appLinkName, std::string linkName, std::vector<Field> fields);
  Form(std::string workSpaceName, std::string appLinkName, std::string linkName, std::vector<Field> fields,
       FormSettings settings);

  // --- Read-write members.

  /// The open-URL extras that go with the form (query to pass on, record to open, next-URL task).
  std::optional<ComponentOpenUrlInfo> openUrlInfo;
  /// Display name of the form's application.
  std::optional<std::string> appDisplayname;
  /// The workspace (owner) of the form's application.
  std::string workSpaceName;
  /// The form's application.
  std::string appLinkName;
  /// The form's buttons in definition order.
  std::vector<Button> buttons;
  /// The mode the form is opened in.
  FormAccessType formType = FormAccessType::unknownForm;
  /// The message shown after a successful submit.
  std::string successMessage;
  /// A message for the form as a whole; empty when the form is read.
  std::string errorMessage;
  /// Alert texts gathered from the form's script runs, for the host to show.
  std::vector<std::string> alertMessages;
  /// A script run asked for the form to be reloaded.
  bool shouldReloadForm = false;
  /// Open-URL tasks gathered from the form's script runs, for the host to carry out.
  std::vector<OpenUrlTask> openURL;
  /// Not a regular data form: never offline capable, no drafts.
  bool isStateless = false;
  /// The device location that goes with the record.
  std::optional<Location> geoLocation;
  /// What opens after a successful submit.
  std::optional<OpenUrlTask> nextURL;
  /// The signed-in user works in the application as a shared user.
  bool isSharedUser = false;
  DraftInfo draftInfo;
  /// The form screen puts the input focus into the first field when it opens.
  bool shouldFocusFirstField = true;

  // --- Read-only members (the definition's settings).

  const std::string& linkName() const noexcept { return linkName_; }
  const FormSettings& settings() const noexcept { return *settings_; }
  bool hasOnLoad() const noexcept { return settings_->hasOnLoad; }
  const std::string& timeZone() const noexcept { return settings_->timeZone; }
  const std::string& dateFormat() const noexcept { return settings_->dateFormat; }
  bool is24HourFormat() const noexcept { return settings_->is24HourFormat; }
  bool isGeoLocationEnabled() const noexcept { return settings_->isGeoLocationEnabled; }
  const std::string& displayName() const noexcept { return settings_->displayName; }
  bool allowBulkSubmit() const noexcept { return settings_->allowBulkSubmit; }
  const std::optional<GeoFence>& geoFence() const noexcept { return settings_->geoFence; }
  const std::string& captcha() const noexcept { return settings_->captcha; }
  FormLayoutType layoutType() const noexcept { return settings_->layoutType; }
  bool isAdminUser() const noexcept { return settings_->isAdminUser; }
  const std::optional<EnvironmentInfo>& environmentInfo() const noexcept { return settings_->environmentInfo; }

  /// The top-level fields in form order.
  const FieldList& fields() const noexcept { return fields_; }
  /// The link name of each top-level field (in canonical composed form, so canonically equivalent
  /// names find the same field) to its position in `fields()`.
  const std::unordered_map<std::string, std::int64_t>& fieldsIndex() const noexcept { return *fieldsIndex_; }

  /// The identifier of this form value (a UUID, upper-case); copies carry the same one.
  const std::string& getUniqueID() const noexcept { return uniqueID_; }

  // --- Rules and AI maps (shared between copies until one is replaced).

  /// The client-side rules, under the path of the field whose change makes them run.
  const FormRules& rules() const noexcept { return *rules_; }
  void setRules(FormRules rules);
  /// The definition carried a rule list (also an empty one); false for a bulk edit.
  bool hasRule() const noexcept { return hasRule_; }
  void setHasRule(bool hasRule) noexcept { hasRule_ = hasRule; }
  /// For each AI-computed field, the paths of the fields it is computed from.
  const QuvaFieldDictionary& quvaFieldDictionary() const noexcept { return *quvaFieldDictionary_; }
  void setQuvaFieldDictionary(QuvaFieldDictionary dictionary);
  /// For each AI input field, what its models fill; null when the form was not read by the form
  /// reader (which always sets it, possibly empty).
  const CustomQuvaInformation* customQuvaInformationDict() const noexcept { return customQuvaInformationDict_.get(); }
  void setCustomQuvaInformationDict(std::optional<CustomQuvaInformation> dictionary);
  /// Rule conditions already read, under their condition text; the rule runs add to it, so that a
  /// condition is read once per form.
  const RulesLibrary& rulesLibrary() const noexcept { return rulesLibrary_; }
  void setRulesLibrary(RulesLibrary library);

  // --- Component descriptor.

  /// Always `form`.
  static ComponentType type() noexcept { return ComponentType::form; }
  /// Always false.
  static bool notificationEnabled() noexcept { return false; }
  /// The form as a component descriptor, for calls that take one.
  FormComponent component() const;

  // --- Finding fields.

  /// The top-level field with that link name, through the index; nothing when the index has none.
  std::optional<Field> getField(std::string_view linkName) const;
  std::optional<std::int64_t> getIndex(std::string_view linkName) const;
  /// The field a path names: the top-level field for a field or a part of a name or address
  /// field (the whole field), the subform's template field for a cell of a subform row (the row id
  /// is not looked at). Nothing when the form holds no such field.
  std::optional<Field> getField(const FieldAccessPath& using_) const;
  /// The first template field named `fieldlinkName` of the top-level subform named `linkName`;
  /// nothing when there is no such subform or template field.
  std::optional<Field> getFieldInSubForm(std::string_view linkName, std::string_view fieldlinkName) const;
  /// The top-level field a `field` or `compositeField` path names, with its position. Nothing for
  /// the two subform cases: a template field has no position among the top-level fields.
  std::optional<FieldAndIndex> getFieldAndIndex(const FieldAccessPath& using_) const;
  /// The current value of the field at `index`; `noValueFound` for a position outside the fields.
  InputValues getValue(std::int64_t index) const;

  // --- Changing fields.

  /// Puts the field at the position the index holds for its link name; a link name the form does
  /// not hold changes nothing.
  void setField(Field field);
  /// Puts the field at `position` and points its link name there; a position outside the fields
  /// changes nothing.
  void setField(Field field, std::int64_t position);
  /// Takes `fields` as the form's fields and rebuilds the index (a link name given twice ends at
  /// its later position).
  void replace(std::vector<Field> fields);

  // --- Lists and questions.

  /// The top-level name and address fields, in form order.
  std::vector<Field> getCompositeField() const;
  /// The first top-level name or address field with a sub-field of that link name.
  std::optional<Field> getCompositeField(std::string_view for_) const;
  /// The top-level image, file-upload, signature, audio and video fields, in form order.
  std::vector<Field> getMediaFields() const;
  /// The paths of the choice fields (drop-down, radio, checkbox, multi-select) whose filter lists
  /// the field `dependsOn` names, on the same level only: main-form fields for a `field` or
  /// `compositeField` path (compared by the field's own link name), the same subform's template
  /// fields for the two subform cases (as `subFormField` paths with the path's row id).
  std::vector<FieldAccessPath> getLookupFieldAccessPath(const FieldAccessPath& dependsOn) const;
  /// Whether `rules()` holds rules under exactly this path with at least one task field.
  bool hasRule(const FieldAccessPath& for_) const;
  /// Whether the form can be kept and filled offline: its application is kept offline, it has no
  /// on-load script, it is not stateless, it has no custom action button (type `button`), and every
  /// top-level field is offline capable. A password field is, only while the host's configuration
  /// holds a usable `offlinePasswordKey` (asked afresh on each call).
  bool isOfflineCapable() const;

  // --- Input values (the host's).

  /// The text `value` as the transit value of `field`'s kind, ready for `setValueFor`: the text
  /// itself for text kinds; true/false (any letter case) for a decision box; the decoded text as
  /// both key and value of a drop-down or radio selection; the choices whose keys the
  /// comma-separated parts name for a multi-select or checkbox; the anchor's parts or the text as
  /// the address for a URL; calling code and number for a phone number; for a name or address
  /// field, the whole list of sub-fields with the one named `subfieldLinkname` updated.
  /// `noValueFound` for every other kind and for what cannot be converted. Reads nothing of the
  /// form.
  static InputValues createInputValue(std::string_view value, const Field& field,
                                      std::optional<std::string_view> subfieldLinkname = std::nullopt);

  /// A copy with every notes field's HTML and every non-empty rich-text value rewritten by the
  /// HTML pipeline for the form screen's web view (FormHtmlFields.cpp). A rich-text value is
  /// other users' record data: the pipeline first reduces it by `HtmlSanitizer`, on its own queue;
  /// notes HTML is the form designer's and keeps its scripts. Fulfils on the default queue, never
  /// rejects.
  Promise<Form> parsingHtmlFields() const;

 private:
  using Index = std::unordered_map<std::string, std::int64_t>;

  void rebuildIndex();

  std::string uniqueID_;
  std::string linkName_;
  FieldList fields_;
  std::shared_ptr<const Index> fieldsIndex_;
  std::shared_ptr<const FormSettings> settings_;
  std::shared_ptr<const FormRules> rules_;
  bool hasRule_ = false;
  std::shared_ptr<const QuvaFieldDictionary> quvaFieldDictionary_;
  std::shared_ptr<const CustomQuvaInformation> customQuvaInformationDict_;
  RulesLibrary rulesLibrary_;
};

}  // namespace omcore
