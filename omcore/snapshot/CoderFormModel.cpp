/*
 * Saves the state of a form as JSON bytes and puts such a saved state back onto a form. On the way
 * out, the constructor copies the form into a plain model, encodedJSON turns that into a JSON tree
 * and encodedData into bytes. On the way back, decode checks and parses the bytes, fromEncodedJSON
 * rebuilds the model, and copyValues writes it over a form that already has its fields. Field
 * state is matched by link name, so the keys the constructor writes must be the ones copyValues
 * looks up.
 */
#include "omcore/snapshot/CoderFormModel.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "omcore/app/Application.h"
#include "omcore/core/CoordinateText.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/form/internal/StoredJSON.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/page/OpenUrlParser.h"
#include "omcore/platform/Base64.h"
#include "omcore/platform/Error.h"
#include "omcore/rules/RuleConditionEvaluator.h"

namespace omcore {

namespace {

using detail::optionalStoredText;
using detail::requireStoredObject;
using detail::storedArray;
using detail::storedBoolean;
using detail::storedInteger;
using detail::storedMember;
using detail::storedMemberIfPresent;
using detail::storedText;

/// Reads each member of the object under `key` with `read`.
template <class Value, class Read>
std::map<std::string, Value> storedMap(const JSON& object, const std::string& key, Read read) {
  // The object check has to come before the loop, because items() also walks an array and would
  // hand out "0", "1" and so on as names.
  const JSON& members = storedMember(object, key);
  requireStoredObject(members, key);
  std::map<std::string, Value> map;
  // The reader is given the key of the whole map, not the member's name: an entry "city" inside
  // fieldsAssets is read with the key "fieldsAssets".
  for (const auto& [name, value] : members.items()) map.insert_or_assign(name, read(value, key));
  return map;
}

// Has the same (value, key) shape that storedMap expects of its reader, so it can be passed there
// directly. The key serves only the object check; the record type does the rest.
template <class Record>
Record storedRecord(const JSON& value, const std::string& key) {
  requireStoredObject(value, key);
  return Record::fromEncodedJSON(value);
}

// Restores a name or address field from several entries: the field's own flags under its link name
// and each part under link name, dot, part name. A field "home" with a part "city" is looked up as
// "home" and "home.city". A part without an entry keeps what it has. Edits go to a copy, and the
// form changes only at the final setField.
void putComposite(Form& form, std::int64_t position, const Field& field, const CoderFormModel& model) {
  Field restored = field;
  const std::string& linkName = field->linkName();
  if (const auto found = model.fieldsAssets.find(linkName); found != model.fieldsAssets.end()) {
    FieldBase& base = restored.editFieldBase();
    base.isHidden = found->second.isHidden;
    base.isDisabled = found->second.isDisabled;
  }
  if (auto* composite = restored.edit<CompositeFieldProtocol>()) {
    for (SubField& subField : composite->subFields) {
      const auto found = model.fieldsAssets.find(linkName + "." + subFieldProtocol(subField).linkName);
      if (found != model.fieldsAssets.end()) subField = FieldAssets::restoreDataForCompositeField(subField, found->second);
    }
  }
  if (auto* address = restored.edit<AddressField>()) {
    // The coordinates come back from their text records; a record that is no number, or "nil",
    // leaves the coordinate absent, one that is missing leaves it as the definition gave it.
    const auto coordinate = [&](const std::string& partLinkName, std::optional<double>& target) {
      const auto found = model.fieldsAssets.find(linkName + "." + partLinkName);
      if (found == model.fieldsAssets.end()) return;
      // A record that holds another kind of data than text is passed over, and the coordinate
      // keeps its value.
      if (const auto* text = std::get_if<TextFieldData>(&found->second._value.fieldData)) {
        target = text->value == "nil" ? std::nullopt : coordinateFromText(text->value);
      }
    };
    coordinate(address->latitudeLinkname, address->latitude);
    coordinate(address->longitudeLinkName, address->longitude);
  }
  form.setField(std::move(restored), position);
}

// Puts the stored column flags and rows into a copy of the sub-form, then sets that copy at its
// position. The stored rows replace the present ones entirely, so an empty stored list leaves no
// rows.
void putSubForm(Form& form, std::int64_t position, const Field& field, const SubFormFieldAssets& assets) {
  Field restored = field;
  auto* subForm = restored.edit<SubFormField>();
  // Without columns nothing is restored and the form keeps the field as it was.
  if (subForm == nullptr || subForm->fields.empty()) return;
  const std::string& linkName = field->linkName();
  for (Field& column : subForm->fields) {
    // Column flags are stored with the literal "nil" in the middle: column "qty" of sub-form
    // "items" is found under "items.nil.qty". Any change to this key must be made where the
    // entries are written too.
    const auto found = assets.meta.fieldProperties.find(linkName + ".nil." + column->linkName());
    if (found == assets.meta.fieldProperties.end()) continue;
    FieldBase& base = column.editFieldBase();
    base.isHidden = found->second.isHidden;
    base.isDisabled = found->second.isDisabled;
  }
  std::vector<SubFormEntry> rows;
  rows.reserve(assets.values.size());
  for (const SubFormRow& row : assets.values) rows.push_back(FieldAssets::restoreDataForSubForm(row));
  // The row positions follow the stored order; the fresh form's own rows leave no index behind.
  subForm->replaceEntries(std::move(rows));
  form.setField(std::move(restored), position);
}

}  // namespace

// Three parameters share their names with members. In the body those names mean the parameters,
// which have already been moved from, so use this-> to reach the members there.
CoderFormModel::CoderFormModel(const Form& form, std::optional<std::string> viewLinkName,
                               std::optional<std::string> recordLinkId, std::optional<Data> clientData)
    : workSpaceName(form.workSpaceName),
      appLinkName(form.appLinkName),
      appDisplayname(form.appDisplayname),
      linkName(form.linkName()),
      displayName(form.displayName()),
      formAccessType(form.formType),
      viewLinkName(std::move(viewLinkName)),
      recordLinkId(std::move(recordLinkId)),
      isSharedUser(form.isSharedUser),
      successMessage(form.successMessage),
      buttons(form.buttons),
      clientData(std::move(clientData)) {
  // Only the original text and the raw window type are kept, which is what copyValues needs to
  // parse the URL again.
  if (form.nextURL) nextURL = CoderOpenURL{form.nextURL->originalString(), form.nextURL->windowType().rawValue()};
  for (const auto& [condition, reading] : form.rulesLibrary()) {
    // A condition without a reading is kept with an empty list, so its key still appears in the
    // saved state.
    rulesLibrary.insert_or_assign(condition, reading ? reading->ruleConditions() : std::vector<RuleCondition>{});
  }
  // Entries are keyed by link name, so if two fields share one, the later field overwrites the
  // earlier.
  for (const Field& field : form.fields()) {
    switch (field->fieldType()) {
      case FieldType::name:
      case FieldType::address:
        for (auto& [key, assets] : FieldAssets::convertCompositeFieldValue(field)) {
          fieldsAssets.insert_or_assign(key, std::move(assets));
        }
        // The composite's own entry carries just the two flags with a default value asset, since
        // its contents sit in the part entries. It is written after the parts, so it wins if a
        // part came back under the same key.
        fieldsAssets.insert_or_assign(field->linkName(), FieldAssets{field->isHidden(), field->isDisabled(), ValueAsset()});
        break;
      case FieldType::subForm:
        // Sub-forms go into a map of their own, because rows and column properties do not fit a
        // single field entry. If the cast fails, no entry is written.
        if (const auto* subForm = field.typeCast<SubFormField>()) {
          subFormFieldAssets.insert_or_assign(field->linkName(), FieldAssets::convertSubFormFieldValue(*subForm));
        }
        break;
      default:
        fieldsAssets.insert_or_assign(
            field->linkName(), FieldAssets{field->isHidden(), field->isDisabled(),
                                           ValueAsset::fromFieldValue(FieldAssets::getTextValue(field))});
        break;
    }
  }
}

// Absent optionals are left out instead of being written as null, while the maps and lists are
// written even when empty. fromEncodedJSON relies on this split: it looks up the first group as
// optional and the second as required.
JSON CoderFormModel::encodedJSON() const {
  JSON object = JSON::object();
  object["workSpaceName"] = workSpaceName;
  object["appLinkName"] = appLinkName;
  if (appDisplayname) object["appDisplayname"] = *appDisplayname;
  object["linkName"] = linkName;
  object["displayName"] = displayName;
  // The qualification is needed: inside this class the bare name finds the member function and
  // hides the free one.
  object["formAccessType"] = omcore::encodedJSON(formAccessType);
  if (viewLinkName) object["viewLinkName"] = *viewLinkName;
  if (recordLinkId) object["recordLinkId"] = *recordLinkId;
  if (nextURL) object["nextURL"] = nextURL->encodedJSON();
  object["isSharedUser"] = isSharedUser;
  // Starts as an explicit object because a default JSON value is null; with no rules, null would
  // be written where the reader asks for an object.
  JSON rules = JSON::object();
  for (const auto& [condition, comparisons] : rulesLibrary) {
    JSON list = JSON::array();
    for (const auto& comparison : comparisons) list.push_back(comparison.encodedJSON());
    rules[condition] = std::move(list);
  }
  object["rulesLibrary"] = std::move(rules);
  JSON fields = JSON::object();
  for (const auto& [key, assets] : fieldsAssets) fields[key] = assets.encodedJSON();
  object["fieldsAssets"] = std::move(fields);
  JSON subForms = JSON::object();
  for (const auto& [key, assets] : subFormFieldAssets) subForms[key] = assets.encodedJSON();
  object["subFormFieldAssets"] = std::move(subForms);
  object["successMessage"] = successMessage;
  JSON buttonList = JSON::array();
  for (const auto& button : buttons) buttonList.push_back(button.encodedJSON());
  object["buttons"] = std::move(buttonList);
  // JSON has no type for raw bytes, so they travel as Base64 text.
  if (clientData) object["clientData"] = base64Encode(*clientData);
  return object;
}

// Reads the members under the same names encodedJSON writes, so a renamed key must change in both.
// A failure throws and no half-filled model gets out.
CoderFormModel CoderFormModel::fromEncodedJSON(const JSON& json) {
  requireStoredObject(json, "");
  CoderFormModel model;
  model.workSpaceName = storedText(storedMember(json, "workSpaceName"), "workSpaceName");
  model.appLinkName = storedText(storedMember(json, "appLinkName"), "appLinkName");
  model.appDisplayname = optionalStoredText(json, "appDisplayname");
  model.linkName = storedText(storedMember(json, "linkName"), "linkName");
  model.displayName = storedText(storedMember(json, "displayName"), "displayName");
  const auto accessType = formAccessTypeFromRawValue(storedInteger(storedMember(json, "formAccessType"), "formAccessType"));
  // The number may be a valid integer and still match no access type; that is reported as a
  // mismatch on this key.
  if (!accessType) throw Error(ParsingError::valueTypeMismatch("formAccessType"));
  model.formAccessType = *accessType;
  model.viewLinkName = optionalStoredText(json, "viewLinkName");
  model.recordLinkId = optionalStoredText(json, "recordLinkId");
  if (const JSON* next = storedMemberIfPresent(json, "nextURL")) model.nextURL = storedRecord<CoderOpenURL>(*next, "nextURL");
  model.isSharedUser = storedBoolean(storedMember(json, "isSharedUser"), "isSharedUser");
  // Each condition maps to an array of comparisons; an empty array gives an empty list and the
  // condition stays in the map.
  model.rulesLibrary = storedMap<std::vector<RuleCondition>>(json, "rulesLibrary", [](const JSON& value, const std::string& key) {
    std::vector<RuleCondition> comparisons;
    for (const JSON& element : storedArray(value, key)) comparisons.push_back(storedRecord<RuleCondition>(element, key));
    return comparisons;
  });
  model.fieldsAssets = storedMap<FieldAssets>(json, "fieldsAssets", storedRecord<FieldAssets>);
  model.subFormFieldAssets = storedMap<SubFormFieldAssets>(json, "subFormFieldAssets", storedRecord<SubFormFieldAssets>);
  model.successMessage = storedText(storedMember(json, "successMessage"), "successMessage");
  for (const JSON& button : storedArray(storedMember(json, "buttons"), "buttons")) {
    model.buttons.push_back(storedRecord<Button>(button, "buttons"));
  }
  if (const JSON* bytes = storedMemberIfPresent(json, "clientData")) {
    auto decoded = base64Decode(storedText(*bytes, "clientData"));
    // Text that is not valid Base64 fails the whole read, whereas a missing member just leaves the
    // client data absent.
    if (!decoded) throw Error(ParsingError::valueTypeMismatch("clientData"));
    model.clientData = std::move(*decoded);
  }
  return model;
}

// dump() throws when a string is not valid UTF-8, and the catch turns that library exception into
// the form coder error. Other exceptions pass through unchanged.
Data CoderFormModel::encodedData() const {
  try {
    return dataFromString(encodedJSON().dump());
  } catch (const nlohmann::json::exception&) {
    throw Error(FormError::formCoderError());
  }
}

CoderFormModel CoderFormModel::decode(const Data& bytes) {
  // The size is checked before parsing, so oversized input costs no parse. Input of exactly the
  // maximum size is still accepted.
  if (bytes.size() > maximumEncodedSize) throw Error(ResponseError::invalidJSON);
  const JSON json = detail::decodeJSON(bytes);
  // A parse failure shows up as a discarded value and is reported like oversized input. JSON that
  // parses but has the wrong shape fails later, in fromEncodedJSON.
  if (json.is_discarded()) throw Error(ResponseError::invalidJSON);
  return fromEncodedJSON(json);
}

// Compares the encoded trees, so a member counts only if encodedJSON writes it. Both trees are
// built on each call, which is costly for large forms.
bool operator==(const CoderFormModel& a, const CoderFormModel& b) { return a.encodedJSON() == b.encodedJSON(); }

// Overwrites the form's general members and then each field that has a stored entry. The model's
// link name, display name, view, record, rules and client data are not read here, so a caller that
// needs them takes them from the model. The link name is not compared with the form's either.
void copyValues(Form& form, const CoderFormModel& model) {
  form.appLinkName = model.appLinkName;
  // Copied even when absent, which clears the form's own value; the next URL below is treated
  // differently.
  form.appDisplayname = model.appDisplayname;
  form.workSpaceName = model.workSpaceName;
  form.formType = model.formAccessType;
  form.buttons = model.buttons;
  form.isSharedUser = model.isSharedUser;
  form.successMessage = model.successMessage;
  // Without a stored URL the form keeps the one it has. Otherwise the text is parsed afresh for an
  // application made from the model's workspace and app names.
  if (model.nextURL) {
    OpenUrlParser::WithWindowString options;
    options.urlString = model.nextURL->urlString;
    options.windowString = model.nextURL->windowType;
    options.application = std::make_shared<const Application>(model.workSpaceName, model.appLinkName);
    form.nextURL = OpenUrlParser(std::move(options)).parse();
  }
  // The walk goes over the fields as they stand when it starts; each restored field goes back to
  // its own position.
  const std::vector<Field> fields(form.fields().begin(), form.fields().end());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Field& field = fields[i];
    const auto position = static_cast<std::int64_t>(i);
    switch (field->fieldType()) {
      case FieldType::name:
      case FieldType::address: putComposite(form, position, field, model); break;
      case FieldType::subForm:
        // A sub-form without a stored entry keeps its present rows and flags.
        if (const auto found = model.subFormFieldAssets.find(field->linkName()); found != model.subFormFieldAssets.end()) {
          putSubForm(form, position, field, found->second);
        }
        break;
      default:
        if (const auto found = model.fieldsAssets.find(field->linkName()); found != model.fieldsAssets.end()) {
          // When restoreData yields nothing, the field stays as it is in the form.
          if (auto restored = FieldAssets::restoreData(field, found->second)) form.setField(std::move(*restored), position);
        }
        break;
    }
  }
}

}  // namespace omcore
