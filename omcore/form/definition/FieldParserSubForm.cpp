/*
 * Turns the JSON definition of a subform into a SubFormField: its settings, the template fields of
 * a row, and a starting set of rows. The template is parsed first because rows are built from it:
 * each record with an id gets an empty entry, and a row builder then overwrites the cells for
 * which the record holds a readable value. Cells are stored in the entry under a FieldAccessPath
 * made of subform, entry id and field. Forms other than the two edit types are then topped up with
 * empty rows. A missing required setting aborts the parse, while a malformed cell usually just
 * keeps its template value.
 */
#include <algorithm>
#include <cstdint>
#include <utility>

#include "omcore/form/model/CompositeFieldValues.h"
#include "omcore/form/definition/FieldParser.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/URLUtil.h"
#include "omcore/form/internal/DecisionValue.h"
#include "omcore/form/internal/FieldParserReading.h"
#include "omcore/reference/CountryAssetHelper.h"

// Subform entries: the settings, the row template, and the rows of an edited record.

namespace omcore {

namespace {

/// Empty rows one subform entry may ask for. The definition's count is trusted up to here only, so
/// a broken or hostile "default_rows" cannot make the parse build millions of rows.
constexpr std::int64_t kSubFormParserMaxDefaultRows = 1000;

std::int64_t subFormParserRequiredInteger(const JSONDictionary& dictionary, std::string_view key) {
  return dictionary.intValue(key);
}

/// A required text: a JSON text, or a number in its text form.
std::string subFormParserRequiredText(const JSONDictionary& dictionary, std::string_view key) {
  if (auto text = dictionary.textAcceptingNumber(key)) return *std::move(text);
  // The error carries the key, and parseSubFormField doesn't catch it, so one missing required
  // text ends the whole subform parse.
  throw Error(ParsingError::valueNotFound(std::string(key)));
}

// An absent member and a number that matches no view type both end as WorkFlowBased, so an unknown
// layout doesn't reject the subform.
SubformViewType subFormParserViewType(const JSONDictionary& dictionary) {
  const auto raw = dictionary.integerAcceptingBooleanOrText("subform_view_type");
  if (!raw) return SubformViewType::WorkFlowBased;
  return subformViewTypeFromRawValue(*raw).value_or(SubformViewType::WorkFlowBased);
}

/// A marker member of a name or address element counts when it reads as a Boolean, whatever the
/// Boolean says.
bool subFormParserHasMarker(const JSONDictionary& element, std::string_view marker) {
  return element.boolAcceptingNumberOrText(marker).has_value();
}

/// The options a record gives for a choice cell; nothing when the member is malformed.
std::optional<std::vector<Choice>> subFormParserRecordChoices(const JSONDictionary& record,
                                                              const std::string& fieldLinkName) {
  try {
    // A parse error becomes nullopt so that one bad cell doesn't lose the row. Callers must keep
    // nullopt apart from an empty list, which is a well-formed answer with nothing selected.
    return FieldParser::parseValueForChoiceField(record, fieldLinkName);
  } catch (const Error&) {
    return std::nullopt;
  }
}

// Copies one record into one row. It holds only references, so the link name, entry id, record and
// row must all outlive it. The row has to come from createEmptyEntry beforehand, since a cell that
// is skipped here keeps whatever that call put there.
class SubFormRecordRowBuilder {
 public:
  SubFormRecordRowBuilder(const std::string& subFormLinkName, const std::string& entryId, const JSONDictionary& record,
                          SubFormEntry& row)
      : subFormLinkName_(subFormLinkName), entryId_(entryId), record_(record), row_(row) {}

  /// Writes the cell of one template field from the record's member of the same link name; no
  /// write leaves the template's value.
  void fill(const Field& field) {
    const std::string& linkName = field->linkName();
    const FieldAccessPath path = FieldAccessPath::subFormField(subFormLinkName_, entryId_, linkName);
    // The field type decides which JSON shape is expected under the link name: plain text, an
    // object, or a list. There is no default label, so a compiler can warn here when a new
    // FieldType is added.
    switch (field->fieldBase.fieldType) {
      case FieldType::singleLine:
      case FieldType::multiLine:
      case FieldType::email:
      case FieldType::richText:
      case FieldType::number:
      case FieldType::decimal:
      case FieldType::percentage:
      case FieldType::currency:
      case FieldType::date:
      case FieldType::dateTime:
      case FieldType::formula:
      case FieldType::notes:
      case FieldType::time:
      case FieldType::password:
      case FieldType::quva:
        fillText(field, path);
        return;
      case FieldType::decisionBox:
        if (auto checked = detail::decisionMember(record_.jsonDict(), linkName)) write(path, DecisionFieldValue(*checked));
        return;
      case FieldType::crm:
        fillCRM(field, path);
        return;
      case FieldType::usersSingleSelect:
        fillUser(field, path);
        return;
      case FieldType::dropdown:
      case FieldType::radio:
      case FieldType::multiselect:
      case FieldType::checkbox:
      case FieldType::usersMultiSelect:
      case FieldType::integration:
      case FieldType::picklist:
      case FieldType::newRadio:
        fillChoice(field, path);
        return;
      case FieldType::phoneNumber:
        // The number sits inside an object, under "value"; a bare text under the link name gives
        // no write.
        if (auto phone = record_.object(linkName)) {
          if (auto text = detail::fieldTextForm(*phone, "value")) write(path, TextFieldValue(*text));
        }
        return;
      case FieldType::name:
      case FieldType::address:
        // The path built above is not passed on, because a name or address has one cell per part,
        // each with its own path.
        fillComposite(field);
        return;
      case FieldType::image:
        // The object alone is enough for a write: parts it lacks become empty, and the template's
        // image is replaced as a whole.
        if (auto image = record_.object(linkName)) {
          write(path, ImageFieldValue(std::nullopt, std::nullopt, std::nullopt, detail::fieldTextForm(*image, "src"),
                                      detail::fieldTextForm(*image, "title"), detail::fieldTextForm(*image, "link"),
                                      std::nullopt));
        }
        return;
      case FieldType::fileUpload:
      case FieldType::signature:
      case FieldType::audio:
      case FieldType::video:
        if (auto text = detail::fieldTextForm(record_, linkName)) {
          write(path, MediaFieldValue(std::nullopt, *text, true, std::nullopt));
        }
        return;
      case FieldType::url:
        fillURL(linkName, path);
        return;
      // These types take nothing from the record, so their cells stay as the empty entry made
      // them.
      case FieldType::autoNumber:
      case FieldType::subForm:
      case FieldType::externalLink:
      case FieldType::section:
      case FieldType::ar:
      case FieldType::unknown:
        return;
    }
  }

 private:
  // Assigns over an existing cell, since the empty entry may already hold a template value under
  // the same path; a plain insert would keep that old value. When two writes share a path, the
  // later one wins.
  void write(const FieldAccessPath& path, FieldValue value) { row_.entry.insert_or_assign(path, std::move(value)); }

  // Tries the plain text form first and looks for an object only when there is none.
  void fillText(const Field& field, const FieldAccessPath& path) {
    const std::string& linkName = field->linkName();
    if (auto text = detail::fieldTextForm(record_, linkName)) {
      write(path, TextFieldValue(*text));
      return;
    }
    // An AI field shown as a drop-down stores the chosen option as an object.
    const auto* quva = field.typeCast<QuvaField>();
    if (quva == nullptr || quva->baseFieldType != FieldType::dropdown) return;
    if (auto object = record_.object(linkName)) {
      if (auto key = object->text("key")) write(path, TextFieldValue(*key));
    }
  }

  void fillCRM(const Field& field, const FieldAccessPath& path) {
    // The casts in these methods check the field's class as well as its type tag; a mismatch
    // leaves the cell alone.
    const auto* crm = field.typeCast<CRMField>();
    if (crm == nullptr) return;
    const std::string& linkName = field->linkName();
    // For the users module the record may hold a list of choices, of which the first is taken, its
    // key as the id. A malformed or empty list falls through to the two-member form below.
    if (crm->moduleType == ModuleType::users) {
      const auto users = subFormParserRecordChoices(record_, linkName);
      if (users && !users->empty()) {
        CRMFieldValue value;
        value.value = users->front().value;
        value.id = users->front().key;
        write(path, std::move(value));
        return;
      }
    }
    auto display = detail::fieldTextForm(record_, linkName);
    // The id is a sibling member named after the field: for link name "Account", the display text
    // is read from "Account" and the id from "Account_ID". Both are needed, so a record with only
    // one of them writes nothing.
    auto id = detail::fieldTextForm(record_, linkName + "_ID");
    if (!display || !id) return;
    CRMFieldValue value;
    value.value = *std::move(display);
    value.id = *std::move(id);
    write(path, std::move(value));
  }

  void fillUser(const Field& field, const FieldAccessPath& path) {
    const auto* user = field.typeCast<UserSingleSelectField>();
    if (user == nullptr) return;
    const auto key = detail::fieldTextForm(record_, field->linkName());
    if (!key) return;
    const std::vector<Choice>& options = user->fieldValue.choices;
    // The record gives only the key, so the display text comes from the template's options. With
    // an option of key "7" and value "Ana", a record holding "7" selects ("7", "Ana"); a key
    // outside the list writes nothing.
    const auto option = std::find_if(options.begin(), options.end(), [&](const Choice& o) { return o.key == *key; });
    if (option == options.end()) return;
    write(path, SingleSelectChoiceFieldValue(options, Choice(*key, option->value), {}, false));
  }

  // Combines the template's list of options with the record's selection. The record's choices are
  // used as they are, without being looked up in that list as fillUser does.
  void fillChoice(const Field& field, const FieldAccessPath& path) {
    const auto selection = subFormParserRecordChoices(record_, field->linkName());
    if (!selection) return;
    const SingleSelectChoiceFieldValue* single = nullptr;
    if (const auto* choice = field.typeCast<SingleSelectChoiceFieldProtocol>()) {
      single = &choice->fieldValue;
    } else if (const auto* integration = field.typeCast<IntegrationField>()) {
      single = &integration->fieldValue;
    }
    if (single != nullptr) {
      // An empty selection leaves a single-choice cell at its template value, unlike the
      // multiple-choice case below, which stores it. With several choices in the record, the first
      // is taken.
      if (!selection->empty()) write(path, SingleSelectChoiceFieldValue(single->choices, selection->front(), {}, false));
      return;
    }
    const MultiSelectChoiceFieldValue* multi = nullptr;
    if (const auto* choice = field.typeCast<MultiSelectChoiceFieldProtocol>()) {
      multi = &choice->fieldValue;
    } else if (const auto* users = field.typeCast<UserMultiSelectField>()) {
      multi = &users->fieldValue;
    }
    // An empty list is a selection too: the record has none of the options.
    if (multi != nullptr) write(path, MultiSelectChoiceFieldValue(multi->choices, *selection, {}, false));
  }

  void fillURL(const std::string& linkName, const FieldAccessPath& path) {
    const auto object = record_.object(linkName);
    if (!object) return;
    // The address is required, while a missing title or link name becomes an empty text. The cell
    // then holds the finished anchor as text, not the separate parts.
    auto address = detail::fieldTextForm(*object, "url");
    if (!address) return;
    // The codec escapes every part for its place in the anchor, so record texts add no markup.
    URLUtil::URLElements elements{*std::move(address), detail::fieldTextForm(*object, "title").value_or(""),
                                  detail::fieldTextForm(*object, "linkname").value_or("")};
    write(path, TextFieldValue(URLUtil::url(elements)));
  }

  // Reads a list of elements, each with a "link_name" and a "value", and writes one cell per
  // usable element. The markers are tested in a fixed order, so an element with several of them is
  // handled by the first that applies.
  void fillComposite(const Field& field) {
    const auto* composite = field.typeCast<CompositeFieldProtocol>();
    if (composite == nullptr) return;
    const std::string& linkName = field->linkName();
    const auto elements = record_.array<JSONDictionary>(linkName);
    if (!elements) return;
    for (const JSONDictionary& element : *elements) {
      const auto subFieldLinkName = detail::fieldTextForm(element, "link_name");
      const auto text = detail::fieldTextForm(element, "value");
      // Skips only this element; the other parts of the same name or address are still written.
      if (!subFieldLinkName || !text) continue;
      const auto partPath = [&](const std::string& part) {
        return FieldAccessPath::subFormCompositeField(linkName, subFormLinkName_, entryId_, part);
      };
      if (subFormParserHasMarker(element, "country")) {
        std::optional<Choice> country;
        // An empty text skips the lookup but not the write, so the record can clear a country the
        // template had preselected.
        if (!text->empty()) country = CountryAssetHelper::getCountryPairForValue(*text);
        write(partPath(*subFieldLinkName),
              SingleSelectChoiceFieldValue(CountryAssetHelper::countryList(), std::move(country), {}, false));
        continue;
      }
      if (subFormParserHasMarker(element, "prefix")) {
        // The options come from the template's part of that link name. If it has none, the element
        // goes on to the checks below and is stored as text. The record gives a single text, which
        // serves as both key and value of the choice.
        if (auto prefix = getValueForChoice(*composite, *subFieldLinkName)) {
          write(partPath(*subFieldLinkName),
                SingleSelectChoiceFieldValue(prefix->choices, Choice(*text, *text), {}, false));
          continue;
        }
      }
      // Coordinates are stored under the fixed part names "latitude" and "longitude", not under
      // the element's own link name.
      if (subFormParserHasMarker(element, "latitude")) {
        write(partPath("latitude"), TextFieldValue(*text));
      } else if (subFormParserHasMarker(element, "longitude")) {
        write(partPath("longitude"), TextFieldValue(*text));
      } else {
        write(partPath(*subFieldLinkName), TextFieldValue(*text));
      }
    }
  }

  const std::string& subFormLinkName_;
  const std::string& entryId_;
  const JSONDictionary& record_;
  SubFormEntry& row_;
};

}  // namespace

SubFormField FieldParser::parseSubFormField(const FieldBase& fieldBase, const JSONDictionary& dictionary,
                                            FormAccessType formType) {
  const std::string& subFormLinkName = fieldBase.linkName;
  // A missing or unreadable flag counts as false, so these settings never make the parse fail.
  const auto flag = [&](std::string_view key) { return dictionary.boolAcceptingNumberOrText(key).value_or(false); };
  const bool onAddRowExists = flag("has_on_add_row");
  const bool onDeleteRowExists = flag("has_on_delete_row");
  const bool isBlankSubForm = flag("is_blank_subform");
  const std::int64_t defaultRows = subFormParserRequiredInteger(dictionary, "default_rows");
  std::string referenceForm = subFormParserRequiredText(dictionary, "ref_form");
  std::string referenceApplication = subFormParserRequiredText(dictionary, "ref_application");
  const std::int64_t maximumRows = subFormParserRequiredInteger(dictionary, "maximum_rows");
  const SubformViewType viewType = subFormParserViewType(dictionary);
  const bool isCustomSortEnabled = flag("is_custom_sorting_enabled");
  const auto rawTemplate = dictionary.array<JSONDictionary>("fields");
  // Only a missing list is an error; an empty one gives a subform whose template has no fields.
  if (!rawTemplate) throw Error(ParsingError::valueNotFound("fields"));

  // Must come before the records are read, because both stored and empty rows are built from these
  // fields.
  std::vector<Field> templateFields = parseFieldsV2(*rawTemplate, formType, subFormLinkName);

  std::vector<SubFormEntry> rows;
  std::int64_t recordCount = 0;
  // The records are optional; without them the count stays 0 and the default rows alone decide how
  // many rows are added.
  if (auto records = dictionary.array<JSONDictionary>("subformrecords")) {
    // Records without a usable id count too: the definition's rows are a minimum for the record.
    recordCount = static_cast<std::int64_t>(records->size());
    rows = parseSubFormValues(subFormLinkName, templateFields, *records);
  }
  // Edit forms show the stored record as it is; other forms top it up to the default row count,
  // adding only the rows it lacks.
  if (formType != FormAccessType::editForm && formType != FormAccessType::bulkEditForm && defaultRows > recordCount) {
    // The condition above makes the difference at least 1. With 3 default rows and 2 records, one
    // of them without an id, 1 empty row is added and the form starts with 2. The cap limits the
    // added rows, not the total: 5000 default rows and no records give 1000.
    const std::int64_t shortfall = std::min(defaultRows - recordCount, kSubFormParserMaxDefaultRows);
    rows.reserve(rows.size() + static_cast<std::size_t>(shortfall));
    for (std::int64_t i = 0; i < shortfall; ++i) {
      // No entry id is passed, as these rows stand for no stored record.
      rows.push_back(SubFormField::createEmptyEntry(subFormLinkName, templateFields, std::nullopt, {}));
    }
  }

  // The template is moved away here, so this has to stay after the last row is built. The default
  // row count is passed on as the definition gave it, without the cap.
  return SubFormField(fieldBase, std::move(templateFields), onAddRowExists, onDeleteRowExists, isBlankSubForm,
                      defaultRows, std::move(referenceForm), std::move(referenceApplication), maximumRows, true, true,
                      std::move(rows), viewType, isCustomSortEnabled);
}

// Keeps the order of the records, but can return fewer rows than it was given, so callers that
// need the record count must take it from the input.
std::vector<SubFormEntry> FieldParser::parseSubFormValues(const std::string& subFormLinkName,
                                                          const std::vector<Field>& fields,
                                                          const std::vector<JSONDictionary>& subFormRecords) {
  std::vector<SubFormEntry> rows;
  rows.reserve(subFormRecords.size());
  for (const JSONDictionary& record : subFormRecords) {
    const auto entryId = detail::fieldTextForm(record, "ID");
    // Without an id the row could not be updated on the server, so the record gives no row.
    if (!entryId) continue;
    // Starts from the template's values so that a member absent from the record still has a cell
    // to fall back on. The same id goes to the builder, whose paths must match those of this
    // entry.
    SubFormEntry row = SubFormField::createEmptyEntry(subFormLinkName, fields, *entryId, {});
    SubFormRecordRowBuilder builder(subFormLinkName, *entryId, record, row);
    for (const Field& field : fields) builder.fill(field);
    // Marks the row as one that already exists, in contrast to the empty rows added by
    // parseSubFormField, which keep the type createEmptyEntry gave them.
    row.entryType = SubFormEntryType::update;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace omcore
