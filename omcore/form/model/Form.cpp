/*
 * Implements a form as a value whose heavy parts sit behind shared pointers to const data. A
 * change builds a new object and swaps the pointer, so other copies of the form keep what they
 * had. Lookups by name go through an index from normalised link name to position, and path lookups
 * resolve to the same index, or to a subform's template fields. That index has to agree with the
 * field list, so whatever replaces fields also updates or rebuilds it. The remaining code answers
 * questions by walking the fields, such as which lookups depend on a field or whether the form
 * works offline.
 */
#include "omcore/form/model/Form.h"

#include <algorithm>

#include "omcore/core/StringExtensions.h"
#include "omcore/core/internal/OfflinePasswordKey.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldCapability.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/platform/Crypto.h"
#include "omcore/platform/UUID.h"

namespace omcore {
namespace {

// Shared empty values, so a new form costs no allocation for maps it may never fill.
const std::shared_ptr<const FormSettings>& formEmptySettings() {
  // Built on the first call and then shared by each form that starts with default settings.
  // Sharing works because the object is const: setters and constructors replace a form's pointer
  // and do not write through it.
  static const auto settings = std::make_shared<const FormSettings>();
  return settings;
}
const std::shared_ptr<const FormRules>& formEmptyRules() {
  static const auto rules = std::make_shared<const FormRules>();
  return rules;
}
const std::shared_ptr<const Form::QuvaFieldDictionary>& formEmptyQuvaFieldDictionary() {
  static const auto dictionary = std::make_shared<const Form::QuvaFieldDictionary>();
  return dictionary;
}

/// Appends to `paths` one path per choice field of `fields`, in order, whose filter lists `name`.
template <class MakePath>
void formAppendDependentLookups(const std::vector<Field>& fields, std::string_view name, MakePath makePath,
                                std::vector<FieldAccessPath>& paths) {
  // The cast gives null for a field that is not a choice field, so those are skipped. Because the
  // filter is only tested for a match, a field that lists the name twice still yields one path.
  // The caller's `makePath` decides whether the path is a main-form or a subform one.
  for (const Field& field : fields) {
    const auto* choice = field.typeCast<ChoiceFieldProtocol>();
    if (choice == nullptr || choice->filterFields.empty()) continue;
    const bool listed = std::any_of(choice->filterFields.begin(), choice->filterFields.end(),
                                    [&](const std::string& filter) { return filter == name; });
    if (listed) paths.push_back(makePath(field->linkName()));
  }
}

}  // namespace

// Measures the distance from the centre, converts it to the fence's unit and compares it with the
// radius. The divisors take the measured distance to be in metres. For 1500 metres and a radius of
// 1, "km" gives 1.5, which is outside, while "miles" gives about 0.93, which is inside.
bool GeoFence::checkLocationLiesInFence(const Location& location) const {
  Location centre;
  centre.latitude = regionLatitude_;
  centre.longitude = regionLongitude_;
  double distance = centre.distance(location);
  const std::string unit = String::unicodeLowercased(unit_);
  // `rfind` with position 0 is a starts-with test. This flag is needed because "meter" and "metre"
  // also begin with "m" and would otherwise be converted as miles below.
  const bool metres = unit.rfind("meter", 0) == 0 || unit.rfind("metre", 0) == 0;
  if (unit.rfind('k', 0) == 0) {
    distance /= 1000.0;
  } else if (unit.rfind('m', 0) == 0 && !metres) {
    distance /= 1609.344;
  }
  return distance <= radiusOfFence_;
}

GeoFence::GeoFence(double regionLatitude, double regionLongitude, double radiusOfFence, std::string unit,
                   std::string errorMessage)
    : regionLatitude_(regionLatitude),
      regionLongitude_(regionLongitude),
      radiusOfFence_(radiusOfFence),
      unit_(std::move(unit)),
      errorMessage_(std::move(errorMessage)) {}

DraftInfo::DraftInfo(bool hasDrafts, bool isDraftsEnabled, std::optional<std::string> draftId)
    : hasDrafts_(hasDrafts), isDraftsEnabled_(isDraftsEnabled), draftId_(std::move(draftId)) {}

std::string FormComponent::workSpaceName() const { return workSpaceName_; }
std::string FormComponent::appLinkName() const { return appLinkName_; }
std::string FormComponent::linkName() const { return linkName_; }
std::optional<std::string> FormComponent::appDisplayname() const { return appDisplayname_; }
std::string FormComponent::displayName() const { return displayName_; }
std::optional<ComponentOpenUrlInfo> FormComponent::openUrlInfo() const { return openUrlInfo_; }
std::optional<EnvironmentInfo> FormComponent::environmentInfo() const { return environmentInfo_; }

FormComponent Form::component() const { return FormComponent(*this); }

// Copies the values out of the form, so the descriptor does not depend on the form's lifetime and
// does not follow later changes to it.
FormComponent::FormComponent(const Form& form)
    : workSpaceName_(form.workSpaceName),
      appLinkName_(form.appLinkName),
      linkName_(form.linkName()),
      appDisplayname_(form.appDisplayname),
      displayName_(form.displayName()),
      openUrlInfo_(form.openUrlInfo),
      environmentInfo_(form.environmentInfo()) {}

// The index, settings, rules and field dictionary must point to something from the start, since
// the getters and `getIndex` dereference them without a null check. The custom information map is
// the exception: it stays null until it is set.
Form::Form()
    : uniqueID_(UUID::make().uuidString()),
      fieldsIndex_(std::make_shared<const Index>()),
      settings_(formEmptySettings()),
      rules_(formEmptyRules()),
      quvaFieldDictionary_(formEmptyQuvaFieldDictionary()) {}

Form::Form(std::string workSpaceName, std::string appLinkName, std::string linkName, std::vector<Field> fields)
    : Form(std::move(workSpaceName), std::move(appLinkName), std::move(linkName), std::move(fields), FormSettings{}) {}

Form::Form(std::string workSpaceName, std::string appLinkName, std::string linkName, std::vector<Field> fields,
           FormSettings settings)
    : workSpaceName(std::move(workSpaceName)),
      appLinkName(std::move(appLinkName)),
      uniqueID_(UUID::make().uuidString()),
      linkName_(std::move(linkName)),
      fields_(std::move(fields)),
      settings_(std::make_shared<const FormSettings>(std::move(settings))),
      rules_(formEmptyRules()),
      quvaFieldDictionary_(formEmptyQuvaFieldDictionary()) {
  // Runs in the body because it reads `fields_` and because the initialiser list leaves
  // `fieldsIndex_` null. No lookup may happen before it.
  rebuildIndex();
}

void Form::setRules(FormRules rules) { rules_ = std::make_shared<const FormRules>(std::move(rules)); }

void Form::setQuvaFieldDictionary(QuvaFieldDictionary dictionary) {
  quvaFieldDictionary_ = std::make_shared<const QuvaFieldDictionary>(std::move(dictionary));
}

// Keeps "not set" apart from "set but empty": an absent argument stores null, while an empty map
// stores a pointer to an empty map.
void Form::setCustomQuvaInformationDict(std::optional<CustomQuvaInformation> dictionary) {
  customQuvaInformationDict_ =
      dictionary ? std::make_shared<const CustomQuvaInformation>(std::move(*dictionary)) : nullptr;
}

void Form::setRulesLibrary(RulesLibrary library) { rulesLibrary_ = std::move(library); }

// Builds a fresh index and then swaps it in, so copies of the form that share the old one are
// unaffected. Fields named A, B, A give A at 2 and B at 1, because the later assignment overwrites
// the earlier one.
void Form::rebuildIndex() {
  auto index = std::make_shared<Index>();
  index->reserve(fields_.size());
  std::int64_t position = 0;
  for (const Field& field : fields_) (*index)[String::canonicalComposed(field->linkName())] = position++;
  fieldsIndex_ = std::move(index);
}

std::optional<std::int64_t> Form::getIndex(std::string_view linkName) const {
  // The key must be normalised in the same way as in `rebuildIndex` and `setField`, or names that
  // are stored would not be found.
  const auto found = fieldsIndex_->find(String::canonicalComposed(linkName));
  if (found == fieldsIndex_->end()) return std::nullopt;
  return found->second;
}

std::optional<Field> Form::getField(std::string_view linkName) const {
  const auto position = getIndex(linkName);
  // An index entry outside the fields can only come from a broken invariant; it finds nothing.
  if (!position || *position < 0 || static_cast<std::size_t>(*position) >= fields_.size()) return std::nullopt;
  return fields_[static_cast<std::size_t>(*position)];
}

std::optional<Field> Form::getField(const FieldAccessPath& using_) const {
  switch (using_.kind()) {
    case FieldAccessPath::Case::field:
    case FieldAccessPath::Case::compositeField:
      // For a part of a composite field, `linkName()` is the composite field's own name, so the
      // whole field is returned and the part's name plays no role.
      return getField(using_.linkName());
    case FieldAccessPath::Case::subFormField:
      return getFieldInSubForm(using_.linkName(), using_.fieldLinkName());
    case FieldAccessPath::Case::subFormCompositeField:
      // Here the first part names the composite field inside the subform.
      return getFieldInSubForm(using_.subFormLinkName(), using_.linkName());
  }
  return std::nullopt;
}

std::optional<Field> Form::getFieldInSubForm(std::string_view linkName, std::string_view fieldlinkName) const {
  const std::optional<Field> field = getField(linkName);
  // The pointer is obtained through the local `field`, which therefore has to live until the
  // template lookup below is done.
  const auto* subForm = field ? field->typeCast<SubFormField>() : nullptr;
  if (subForm == nullptr) return std::nullopt;
  return subForm->getField(fieldlinkName);
}

std::optional<FieldAndIndex> Form::getFieldAndIndex(const FieldAccessPath& using_) const {
  // A subform path names a template field, which has no place among the top-level fields; looking
  // its link name up there could only find an unrelated field that happens to share it.
  if (using_.kind() == FieldAccessPath::Case::subFormField ||
      using_.kind() == FieldAccessPath::Case::subFormCompositeField) {
    return std::nullopt;
  }
  std::optional<Field> field = getField(using_);
  if (!field) return std::nullopt;
  // The position is looked up by the found field's own link name, before the field is moved into
  // the result.
  const auto position = getIndex((*field)->linkName());
  if (!position) return std::nullopt;
  return FieldAndIndex{std::move(*field), *position};
}

InputValues Form::getValue(std::int64_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= fields_.size()) return InputValues::noValueFound();
  // The qualification is needed because the member `getValue` hides the free function of the same
  // name.
  return omcore::getValue(fields_[static_cast<std::size_t>(index)]);
}

// The index needs no update here, since the position comes from the field's own link name. If two
// fields share a name, the one at the later position is replaced, because that is where the index
// points.
void Form::setField(Field field) {
  const auto position = getIndex(field->linkName());
  if (!position || *position < 0 || static_cast<std::size_t>(*position) >= fields_.size()) return;
  fields_.set(static_cast<std::size_t>(*position), std::move(field));
}

void Form::setField(Field field, std::int64_t position) {
  if (position < 0 || static_cast<std::size_t>(position) >= fields_.size()) return;
  // Taken before the move on the next line, after which `field` no longer holds its value.
  const std::string linkName = String::canonicalComposed(field->linkName());
  fields_.set(static_cast<std::size_t>(position), std::move(field));
  const auto entry = fieldsIndex_->find(linkName);
  if (entry != fieldsIndex_->end() && entry->second == position) return;  // the index already says so
  // The current index is const and may be shared with other copies of the form, so the entry is
  // changed in a full copy. The early return above avoids that cost in the common case of putting
  // a field back in its place.
  auto index = std::make_shared<Index>(*fieldsIndex_);
  (*index)[linkName] = position;
  fieldsIndex_ = std::move(index);
}

void Form::replace(std::vector<Field> fields) {
  // The fields must be replaced first, because `rebuildIndex` reads them.
  fields_ = FieldList(std::move(fields));
  rebuildIndex();
}

std::vector<Field> Form::getCompositeField() const {
  std::vector<Field> composites;
  for (const Field& field : fields_) {
    if (isCompositeField(field->fieldType())) composites.push_back(field);
  }
  return composites;
}

// Searches by the name of a part and returns the field that contains it. The parts are not in the
// index, so this walks the fields in form order and the first match wins.
std::optional<Field> Form::getCompositeField(std::string_view for_) const {
  for (const Field& field : fields_) {
    if (!isCompositeField(field->fieldType())) continue;
    const auto* composite = field.typeCast<CompositeFieldProtocol>();
    if (composite == nullptr) continue;
    for (const SubField& subField : composite->subFields) {
      if (String::canonicallyEqual(subFieldProtocol(subField).linkName, for_)) return field;
    }
  }
  return std::nullopt;
}

std::vector<Field> Form::getMediaFields() const {
  std::vector<Field> media;
  for (const Field& field : fields_) {
    const FieldType type = field->fieldType();
    if (type == FieldType::image || type == FieldType::fileUpload || type == FieldType::signature ||
        type == FieldType::audio || type == FieldType::video) {
      media.push_back(field);
    }
  }
  return media;
}

std::vector<FieldAccessPath> Form::getLookupFieldAccessPath(const FieldAccessPath& dependsOn) const {
  std::vector<FieldAccessPath> paths;
  switch (dependsOn.kind()) {
    case FieldAccessPath::Case::field:
    case FieldAccessPath::Case::compositeField: {
      // A composite field is compared by its own link name, never by the part's.
      const std::vector<Field> fields = fields_.toVector();
      formAppendDependentLookups(fields, dependsOn.linkName(),
                                 [](const std::string& linkName) { return FieldAccessPath::field(linkName); }, paths);
      return paths;
    }
    case FieldAccessPath::Case::subFormField:
    case FieldAccessPath::Case::subFormCompositeField: {
      // The two path kinds store their names differently. A cell path has the subform in
      // `linkName()` and the field in `fieldLinkName()`; a composite path has the subform in
      // `subFormLinkName()` and the composite field in `linkName()`.
      const bool cell = dependsOn.kind() == FieldAccessPath::Case::subFormField;
      const std::string subFormLinkName = cell ? dependsOn.linkName() : dependsOn.subFormLinkName();
      const std::string name = cell ? dependsOn.fieldLinkName() : dependsOn.linkName();
      const std::string entryId = dependsOn.entryId();
      const std::optional<Field> holder = getField(subFormLinkName);
      const auto* subForm = holder ? holder->typeCast<SubFormField>() : nullptr;
      // A missing field and a field that is not a subform both end here with an empty list.
      if (subForm == nullptr) return paths;
      formAppendDependentLookups(
          subForm->fields, name,
          [&](const std::string& linkName) { return FieldAccessPath::subFormField(subFormLinkName, entryId, linkName); },
          paths);
      return paths;
    }
  }
  return paths;
}

// An entry whose task fields are empty counts as no rule, so finding the path alone is not enough.
bool Form::hasRule(const FieldAccessPath& for_) const {
  const auto found = rules_->find(for_);
  return found != rules_->end() && !found->second.taskFieldsAccessPath.empty();
}

// Tests the form-wide conditions first, so the password key is requested only if they all hold.
// One field that is not offline capable is enough to make the result false.
bool Form::isOfflineCapable() const {
  if (!component().isOffline()) return false;
  if (hasOnLoad() || isStateless) return false;
  for (const Button& button : buttons) {
    if (button.buttonType() == ButtonType::button) return false;
  }
  std::optional<Data> key = detail::offlinePasswordKey();
  // Only the fact that a key exists is kept for the field checks. The key's bytes are wiped before
  // the loop, so they are not held while the fields are examined.
  const bool passwordsSealed = key.has_value();
  if (key) wipeSecret(*key);
  for (const Field& field : fields_) {
    if (!omcore::isOfflineCapable(field, passwordsSealed)) return false;
  }
  return true;
}

}  // namespace omcore
