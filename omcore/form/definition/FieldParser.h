#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/core/DateTimeFormatProperties.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/CriteriaCondition.h"
#include "omcore/form/model/Field.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/FieldBase.h"
#include "omcore/form/model/FieldValues.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/form/definition/FormLayerParsers.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/form/model/UserInputProperties.h"
#include "omcore/platform/Export.h"
#include "omcore/reference/Choice.h"

// The field parser: turns the "field_layout" entries of a form meta into the form's fields.

namespace omcore {

/// The result of parsing a form's field layout.
struct OMCORE_API FieldDetails {
  /// The flat field list: each section followed by its own fields.
  std::vector<Field> fields;
  bool isSharedUser = false;
  /// The fields whose initial value feeds a formula the form runs once it is built.
  std::vector<FieldAccessPath> initialFormulaFieldPaths;
};

/// The family of choice field a choice entry is parsed into.
enum class ChoiceFamily { singleSelect, multiSelect };

/// Whether a name or address part holds a text or one choice of a list.
enum class SubFieldValueKind { text, choice };

/// The parse state of one form's field layout. The form parser seeds it (administrator flag,
/// shared-user flag, date settings), calls `parseAllFieldsV2` once and takes the `FieldDetails`.
///
/// Every key of an entry is read leniently (a missing or unreadable key takes its default); only a
/// few keys are required. One failing entry fails the whole layout with a typed `Error`: the
/// reader's `ParsingError` for a required key, or `FormError::parsingError` with a fixed text
/// ("Error while parsing Field", "Error while parsing - invalid choice", "Invalid module type",
/// "UserInputProperty is missing").
class OMCORE_API FieldParser {
 public:
  using CriteriaParserFunction = FormLayerParsers::CriteriaParserFunction;

  std::vector<Field> fields;
  bool isSharedUser = false;
  std::vector<FieldAccessPath> initialFormulaFieldPaths;
  bool isAdminUser = false;
  /// Copied into every date, date-time and time field.
  DateTimeFormatProperties dateTimeFormatProperties;
  /// The installed criteria reader (`installFormLayerParsers`) when the parser is made. Without
  /// one, choice fields keep their criteria text and have no condition.
  CriteriaParserFunction criteriaParser;
  /// The device's region (lower or upper case letters, "us"); picks a phone field's country when
  /// the entry picks none. Seeded from the current locale.
  std::optional<std::string> deviceRegionCode;

  FieldParser();

  // Field list and dispatch.

  /// The whole layout: sections with their fields, and subforms; other top-level entries are
  /// skipped. `subFormLinkName` is not used.
  FieldDetails parseAllFieldsV2(const std::vector<JSONDictionary>& rawFieldArray, FormAccessType formType,
                                const std::optional<std::string>& subFormLinkName = std::nullopt);
  /// A list of entries in order (external links skipped). `subFormLinkName` names the subform
  /// whose row template the entries are.
  std::vector<Field> parseFieldsV2(const std::vector<JSONDictionary>& rawFields, FormAccessType formType,
                                   const std::optional<std::string>& subFormLinkName = std::nullopt);
  /// The attributes common to every entry; never fails.
  FieldBase parseFieldBase(const JSONDictionary& dictionary);
  /// One entry, by the kind of its base.
  Field fieldParser(const FieldBase& fieldBase, const JSONDictionary& dictionary, FormAccessType formType,
                    const std::optional<std::string>& subFormLinkName = std::nullopt);

  // Text, number, date and time.

  static UserInputProperties parseUserInputProperties(const JSONDictionary& dictionary);
  /// Reads "camera_properties" of the object it is given.
  static CameraProperties parseCameraProperties(const JSONDictionary& dictionary);
  static Field parseSingleLineField(const FieldBase& fieldBase, const UserInputProperties& userInputProperties,
                                    const JSONDictionary& dictionary);
  static Field parseMutiLineField(const FieldBase& fieldBase, const UserInputProperties& userInputProperties,
                                  const JSONDictionary& dictionary);
  static RichTextEditorProperties parseRichTextEditorProperties(const JSONDictionary& dictionary);
  Field parseDateField(const FieldBase& fieldBase, const JSONDictionary& dictionary) const;
  Field parseTimeField(const FieldBase& fieldBase, const JSONDictionary& dictionary) const;
  static std::vector<WeekDay> convertToWeeks(const std::vector<std::string>& daysString);
  static std::optional<AllowedHours> parseAllowedHours(const JSONDictionary& dictionary);

  // Name and address.

  /// May record the field's path among the initial-formula paths (a subform path inside a row
  /// template).
  Field parseNameAddressField(const FieldBase& fieldBase, const JSONDictionary& dictionary,
                              const std::optional<std::string>& subFormLinkName = std::nullopt);
  static SubField parseSubField(FieldType fieldType, const JSONDictionary& dictionary, bool shouldShow,
                                SubFieldValueKind subFieldType);
  static SubFieldType getSubFieldType(const JSONDictionary& dictionary, FieldType fieldType);

  // Section, decision, auto-number, formula, notes, phone, file upload, signature, integration.

  Field parseSectionDecisionAutoFormulaNotes(const FieldBase& fieldBase, const JSONDictionary& dictionary) const;

  // Choice.

  Field parseChoiceField(ChoiceFamily type, const FieldBase& fieldBase, const JSONDictionary& dictionary) const;
  static SingleSelectChoiceFieldValue parseSingleSelectChoiceFieldValue(const JSONDictionary& dictionary,
                                                                        bool isLookUp);
  static MultiSelectChoiceFieldValue parseMultiSelectChoiceFieldValue(const JSONDictionary& dictionary,
                                                                      bool isLookUp);
  /// The options under `key`: each object's "key" and "value" texts, entities decoded. Throws
  /// `ParsingError::valueNotFound(key)` when the key holds no list of objects. An element without
  /// both texts is skipped and logged, so one broken option does not hide the others.
  static std::vector<Choice> iterateThroughChoice(std::string_view key, const JSONDictionary& dictionary);
  /// The options a record object stores for one choice field (inside its "response" object when
  /// it has one); empty when the field's member is missing.
  static std::vector<Choice> parseValueForChoiceField(const JSONDictionary& dictionary,
                                                      std::string_view fieldLinkName);
  /// A lookup's selection made of bare keys takes the shown texts of the matching options.
  static void applyLookupDisplayFix(Field& field);

  // CRM and external link.

  static Field parseCRMField(const FieldBase& fieldBase, const JSONDictionary& dictionary);

  /// The CRM records of a reply, in reply order: the list under "users" for the users module,
  /// under "data" for every other. Throws `ParsingError::valueNotFound` with that key when it is
  /// no list of objects, and the error of the first record that does not read.
  static std::vector<CRMFieldValue> parseValuesForCRMField(const JSONDictionary& dictionary, ModuleType moduleType);
  /// One CRM record: its pairs are its text entries, its Booleans as "true"/"false" and its
  /// objects' "name" texts (keys holding "$", nulls and other kinds left out; both sides decoded
  /// of HTML character references), its id "id" (text, or a number's text; throws
  /// `ParsingError::valueNotFound("id")` without one), its display text from the pairs
  /// (`CRMRecordValueParser`).
  static CRMFieldValue parseValueForCRMField(const JSONDictionary& crmFieldDictionary, ModuleType moduleType);

  // Media, URL, AR and AI.

  static Field parseImageURLField(const FieldBase& fieldBase, const std::optional<UserInputProperties>& userInputProperties,
                                  const JSONDictionary& dictionary);
  static Field parseAudioVideoField(const FieldBase& fieldBase, const JSONDictionary& dictionary);
  static Field parseARField(const FieldBase& fieldBase, const UserInputProperties& userInputProperties,
                            const JSONDictionary& dictionary);
  static Field parseQuvaField(const FieldBase& fieldBase, const JSONDictionary& dictionary);

  // Subform.

  /// A subform entry: its settings, its row template (parsed as a field list of the subform, so
  /// template initial-formula paths are subform paths), the rows of the record under
  /// "subformrecords" and, outside edit and bulk-edit forms, empty rows up to "default_rows".
  /// Throws the reader's `ParsingError::valueNotFound` for a missing "default_rows", "ref_form",
  /// "ref_application", "maximum_rows" or "fields", and any error of the template.
  SubFormField parseSubFormField(const FieldBase& fieldBase, const JSONDictionary& dictionary, FormAccessType formType);
  /// The record objects as `update` rows of the template, one cell per template field from the
  /// record's member of that field; a record without an "ID" gives no row. Never fails: a member
  /// that does not fit its field leaves the template's value in the cell.
  static std::vector<SubFormEntry> parseSubFormValues(const std::string& subFormLinkName,
                                                      const std::vector<Field>& fields,
                                                      const std::vector<JSONDictionary>& subFormRecords);

 private:
  void recordInitialFormulaPath(const std::string& linkName, const std::optional<std::string>& subFormLinkName);
  Field parsePhoneNumberField(const FieldBase& fieldBase, const JSONDictionary& dictionary) const;
};

}  // namespace omcore
