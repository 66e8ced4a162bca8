#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldValue.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/TaggedUnion.h"

namespace omcore {

/// A field's value in transit: what the setters take, what `getValue()` of a field or a stored
/// value gives, and what rules, scripts, submission, offline storage and drafts hand around. One
/// case per kind of value; payloads are copies.
struct OMCORE_API InputValues : TaggedUnion<InputValues> {
  enum class Case {
    textFieldValue,
    decisionFieldValue,
    singleSelectChoiceFieldValue,
    multiSelectChoiceFieldValue,
    mediaFieldValue,
    imageFieldValue,
    compositeFieldValue,
    urlFieldValue,
    phoneNumberFieldValue,
    crmFieldValue,
    arFieldValue,
    noValueFound,
  };

  struct TextFieldValueCase {
    std::string fieldValue;
  };
  struct DecisionFieldValueCase {
    bool fieldValue = false;
  };
  struct SingleSelectChoiceFieldValueCase {
    SingleSelectChoiceFieldValue fieldValue;
  };
  struct MultiSelectChoiceFieldValueCase {
    MultiSelectChoiceFieldValue fieldValue;
  };
  struct MediaFieldValueCase {
    MediaFieldValue fieldValue;
  };
  struct ImageFieldValueCase {
    ImageFieldValue fieldValue;
  };
  /// The sub-fields of a name or address field, each with its own value.
  struct CompositeFieldValueCase {
    std::vector<SubField> fieldValue;
  };
  struct UrlFieldValueCase {
    std::string url;
    std::string title;
    std::string linkName;
  };
  struct PhoneNumberFieldValueCase {
    /// The country's text as the field shows it (the calling code, such as "+91").
    std::string countryCode;
    std::string number;
  };
  /// A CRM field's selected record; nothing when none is selected.
  struct CrmFieldValueCase {
    std::optional<CRMFieldValue> value;
  };
  struct ArFieldValueCase {
    ARFieldValue fieldValue;
  };
  struct NoValueFoundCase {};

  std::variant<TextFieldValueCase, DecisionFieldValueCase, SingleSelectChoiceFieldValueCase,
               MultiSelectChoiceFieldValueCase, MediaFieldValueCase, ImageFieldValueCase, CompositeFieldValueCase,
               UrlFieldValueCase, PhoneNumberFieldValueCase, CrmFieldValueCase, ArFieldValueCase, NoValueFoundCase>
      value;

  static InputValues textFieldValue(std::string fieldValue);
  static InputValues decisionFieldValue(bool fieldValue);
  static InputValues singleSelectChoiceFieldValue(SingleSelectChoiceFieldValue fieldValue);
  static InputValues multiSelectChoiceFieldValue(MultiSelectChoiceFieldValue fieldValue);
  static InputValues mediaFieldValue(MediaFieldValue fieldValue);
  static InputValues imageFieldValue(ImageFieldValue fieldValue);
  static InputValues compositeFieldValue(std::vector<SubField> fieldValue);
  static InputValues urlFieldValue(std::string url, std::string title, std::string linkName);
  static InputValues phoneNumberFieldValue(std::string countryCode, std::string number);
  static InputValues crmFieldValue(std::optional<CRMFieldValue> value);
  static InputValues arFieldValue(ARFieldValue fieldValue);
  static InputValues noValueFound();

  /// The stored value a field of the matching kind holds for `fieldValue`: a fresh text value for a
  /// text, the payload itself for choice, media, image and AR values, the CRM record when there is
  /// one, an anchor text for a URL and the country text followed by the number for a phone number;
  /// nothing for a composite value, a missing CRM record and `noValueFound`.
  static std::optional<FieldValue> getFieldValue(const InputValues& fieldValue);
  /// The stored values of a name or address field's sub-fields, in sub-field order.
  static std::vector<FieldValue> getFieldValue(const CompositeFieldProtocol& field);
  /// The stored value of a field's current value (`getValue(field)` converted as above): nothing for
  /// a name or address field, whose value is composite.
  static std::optional<FieldValue> getFieldValue(const Field& field);
};

/// Values of different cases are never equal. Of one case: texts, flags, the three URL parts or
/// the two phone parts compare as Unicode text; choice values compare their selections only;
/// media values their source paths, or failing that their file data; image values their titles,
/// links and source paths; CRM values their ids and display texts; AR values their models and, with
/// a model, their annotations; composite values pair their sub-fields by position (same link
/// names, equal values; two empty lists are unequal); `noValueFound` equals itself.
OMCORE_API bool operator==(const InputValues& a, const InputValues& b);

/// A stored value as an input value, by its kind: the text of a text value (not its previous or
/// remembered text), the whole choice, media, image and AR values, the flag of a decision, the CRM
/// record itself.
OMCORE_API InputValues getValue(const FieldValue& value);

}  // namespace omcore
