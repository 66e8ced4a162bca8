/*
 * Builds the inner field that a custom AI field is shown through, and moves its result in and out
 * as text. createCustomQuvaField picks the inner type from baseFieldType, copies the base, the
 * settings that kind takes and the value into it, and leaves it disabled. The getter and setter
 * first check that the inner field's kind still matches baseFieldType, then go through the choice
 * protocols or, for the other kinds, through quvaInnerText. The outer fieldValue is the source for
 * each build, and the setter does not write back to it. The text that stands for no value is a
 * separate process-wide setting.
 */
#include "omcore/form/model/QuvaField.h"

#include <type_traits>

#include "omcore/core/StringExtensions.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/platform/internal/GuardedSetting.h"

namespace omcore {

namespace {

// The function-local static is built on first use, so other static initialisers can call this, and
// C++ makes that first initialisation thread-safe. Callers share the one setting through the
// reference.
detail::GuardedSetting<std::string>& quvaEmptyValue() {
  static detail::GuardedSetting<std::string> setting{"-NA-"};
  return setting;
}

// The kind of inner field each base kind is shown through, for the kinds whose value is one text.
std::optional<FieldKind> quvaInnerKindFor(FieldType baseType) noexcept {
  // The getter and setter reject an inner field whose kind differs from this result. The url entry
  // has no matching case in createCustomQuvaField, so it serves a UrlField that a caller stored. A
  // new kind needs an entry here as well as a way to reach its value.
  switch (baseType) {
    case FieldType::singleLine: return FieldKind::singleLine;
    case FieldType::multiLine: return FieldKind::multiLine;
    case FieldType::email: return FieldKind::email;
    case FieldType::richText: return FieldKind::richText;
    case FieldType::number: return FieldKind::number;
    case FieldType::decimal: return FieldKind::decimal;
    case FieldType::percentage: return FieldKind::percent;
    case FieldType::currency: return FieldKind::currency;
    case FieldType::date: return FieldKind::date;
    case FieldType::dateTime: return FieldKind::dateTime;
    case FieldType::time: return FieldKind::time;
    case FieldType::url: return FieldKind::url;
    case FieldType::phoneNumber: return FieldKind::phoneNumber;
    case FieldType::dropdown: return FieldKind::dropdown;
    case FieldType::radio: return FieldKind::radio;
    case FieldType::multiselect: return FieldKind::multiselect;
    case FieldType::checkbox: return FieldKind::checkbox;
    default: return std::nullopt;
  }
}

// The inner field as `T`: read-only through a `const Field`, ready to change through a `Field`.
template <class T, class F>
auto* quvaCastInner(F& inner) {
  // The branch is chosen at compile time, so a const inner field never instantiates the call to
  // edit.
  if constexpr (std::is_const_v<F>) {
    return inner.template typeCast<T>();
  } else {
    return inner.template edit<T>();
  }
}

// The text value that carries an inner field's result; `F` is `const Field` or `Field`.
template <class F>
auto* quvaInnerText(F& inner) {
  using Text = std::conditional_t<std::is_const_v<F>, const TextFieldValue, TextFieldValue>;
  // Kinds that match no case, the choice kinds among them, leave this null, and callers must test
  // for it.
  Text* text = nullptr;
  switch (inner.kind()) {
    case FieldKind::singleLine:
    case FieldKind::email:
    case FieldKind::number:
    case FieldKind::decimal:
    case FieldKind::percent:
    // The cast result is dereferenced without a test, so the case labels must list just the kinds
    // that implement the protocol named on the line.
    case FieldKind::currency: text = &quvaCastInner<SingleLineFieldProtocol>(inner)->fieldValue; break;
    case FieldKind::multiLine:
    case FieldKind::richText: text = &quvaCastInner<MultiLineFieldProtocol>(inner)->fieldValue; break;
    case FieldKind::date:
    case FieldKind::dateTime: text = &quvaCastInner<DateProtocol>(inner)->fieldValue; break;
    case FieldKind::time: text = &quvaCastInner<TimeField>(inner)->fieldValue; break;
    // A URL field's text is its address; the title beside it is left alone.
    case FieldKind::url: text = &quvaCastInner<UrlField>(inner)->urlFieldValue; break;
    case FieldKind::phoneNumber: text = &quvaCastInner<PhoneNumberField>(inner)->numberFieldValue; break;
    default: break;
  }
  return text;
}

// The one option an AI result is shown as in a choice kind: the decoded text as key and value.
Choice quvaChoiceOf(const std::string& text) {
  // "Fish &amp; Chips" becomes "Fish & Chips", and that decoded text serves as both key and value.
  const std::string decoded = String::decodingHTMLEntities(text);
  return Choice::undecoded(decoded, decoded);
}

SingleSelectChoiceFieldValue quvaSingleChoiceValue(const std::string& text) {
  const Choice choice = quvaChoiceOf(text);
  // The option is both the whole list and the selection, so the selected choice is one the list
  // contains.
  return SingleSelectChoiceFieldValue({choice}, choice);
}

MultiSelectChoiceFieldValue quvaMultiChoiceValue(const std::string& text) {
  const Choice choice = quvaChoiceOf(text);
  // The first two lists are the available options and the selected ones; both hold the same single
  // option.
  return MultiSelectChoiceFieldValue({choice}, {choice}, {}, false);
}

// The settings every choice kind of an AI result has: one loaded option, no lookup.
void quvaChoiceSettings(ChoiceFieldProtocol& field) {
  // These must agree with the one-option values built above: a count of 1, with nothing left to
  // fetch.
  field.choicesCount = 1;
  field.fetchedAllChoices = true;
  field.disableCombinedLookupSearch = true;
}

// The week runs from Monday to Sunday; vectors compare by position, so reordering the days makes
// the list unequal to one in this order.
std::vector<WeekDay> quvaAllowedDays() {
  return {WeekDay::monday, WeekDay::tuesday,  WeekDay::wednesday, WeekDay::thursday,
          WeekDay::friday, WeekDay::saturday, WeekDay::sunday};
}

}  // namespace

std::int64_t rawValue(QuvaFileTypes type) noexcept { return static_cast<std::int64_t>(type); }

std::optional<QuvaFileTypes> quvaFileTypesFromRawValue(std::int64_t rawValue) noexcept {
  if (rawValue == 1) return QuvaFileTypes::pdf;
  if (rawValue == 2) return QuvaFileTypes::image;
  return std::nullopt;
}

std::string QuvaField::quvaFieldEmptyDefaulValue() { return quvaEmptyValue().get(); }

// Neither the build nor the getter and setter consult this text, so changing it leaves values
// already held in fields as they are.
void QuvaField::setQuvaFieldEmptyDefaulValue(std::string value) { quvaEmptyValue().set(std::move(value)); }

void QuvaField::createCustomQuvaField() {
  // An inner field stored on a plain field survives this return unchanged.
  if (!isCustomQuvaField) return;
  // Working on a copy keeps the outer field's own type and disabled flag as they were.
  FieldBase base = fieldBase;
  base.fieldType = baseFieldType;

  switch (baseFieldType) {
    case FieldType::singleLine: {
      SingleLineField inner(base);
      inner.maximumCharacters = maxChar;
      inner.fieldValue = fieldValue;
      // emplace replaces an earlier inner field, so text put there by setCustomQuvaFieldValue is
      // lost and the outer fieldValue shows again.
      customQuvaField.emplace(std::move(inner));
      break;
    }
    case FieldType::multiLine: {
      MultiLineField inner(base);
      inner.fieldValue = fieldValue;
      customQuvaField.emplace(std::move(inner));
      break;
    }
    case FieldType::email: {
      EmailField inner(base);
      inner.maximumCharacters = maxChar;
      inner.fieldValue = fieldValue;
      customQuvaField.emplace(std::move(inner));
      break;
    }
    case FieldType::richText: {
      RichTextField inner(base);
      inner.fieldValue = fieldValue;
      customQuvaField.emplace(std::move(inner));
      break;
    }
    case FieldType::number: {
      NumberField inner(base);
      inner.maximumCharacters = maxChar;
      inner.numberFormat = numberFormat;
      // A number has no decimal places whatever the outer decimalLength is: with 2 set there, the
      // inner field still gets 0.
      inner.decimalLength = 0;
      inner.fieldValue = fieldValue;
      customQuvaField.emplace(std::move(inner));
      break;
    }
    case FieldType::decimal: {
      DecimalField inner(base);
      inner.maximumCharacters = maxChar;
      inner.decimalLength = decimalLength;
      inner.numberFormat = numberFormat;
      inner.fieldValue = fieldValue;
      customQuvaField.emplace(std::move(inner));
      break;
    }
    case FieldType::percentage: {
      PercentField inner(base);
      inner.maximumCharacters = maxChar;
      inner.decimalLength = decimalLength;
      inner.fieldValue = fieldValue;
      customQuvaField.emplace(std::move(inner));
      break;
    }
    case FieldType::currency: {
      CurrencyField inner(base);
      inner.maximumCharacters = maxChar;
      inner.decimalLength = decimalLength;
      inner.numberFormat = numberFormat;
      // Without currency settings a default CurrencyInfo supplies the four members, so the build
      // needs no separate branch.
      const CurrencyInfo currency = currencyInfo.value_or(CurrencyInfo{});
      inner.currencyType = currency.currencyType;
      inner.currencyDisplayText = currency.currencyDisplayText;
      inner.currencySymbol = currency.currencySymbol;  // empty, not absent, without settings
      inner.currencyName = currency.currencyName;
      inner.fieldValue = fieldValue;
      customQuvaField.emplace(std::move(inner));
      break;
    }
    case FieldType::date: {
      DateField inner(base);
      const DateFormatInfo format = dateFormatInfo.value_or(DateFormatInfo{});
      // The members are filled by position, so this order must follow the declaration: format,
      // time zone, then the 24-hour flag.
      inner.dateTimeFormatProperties = DateTimeFormatProperties{format.dateFormat, format.timeZone, format.is24HourFormat};
      inner.allowedDays = quvaAllowedDays();
      inner.fieldValue = fieldValue;
      customQuvaField.emplace(std::move(inner));
      break;
    }
    case FieldType::dateTime: {
      // The date format settings are not carried over: the host formats a date-time itself.
      DateTimeField inner(base);
      inner.allowedDays = quvaAllowedDays();
      inner.minuteInterval = 1;
      inner.fieldValue = fieldValue;
      customQuvaField.emplace(std::move(inner));
      break;
    }
    case FieldType::time: {
      // The time field takes its format properties through the constructor; default ones are
      // passed, so dateFormatInfo has no effect on this kind.
      TimeField inner(base, DateTimeFormatProperties{});
      inner.fieldValue = fieldValue;
      inner.minuteInterval = 1;
      inner.timeDisplayOption = "hh:mm";
      customQuvaField.emplace(std::move(inner));
      break;
    }
    case FieldType::phoneNumber: {
      PhoneNumberField inner(base);
      // The text goes into the number part alone, and the country part keeps what the constructor
      // gave it.
      inner.numberFieldValue = fieldValue;
      customQuvaField.emplace(std::move(inner));
      break;
    }
    case FieldType::dropdown: {
      DropdownField inner(base);
      quvaChoiceSettings(inner);
      // The optional is set but holds an empty list, which differs from having no list; the other
      // choice kinds leave it unset.
      inner.advancedLookupDisplayFields = std::vector<AdvancedLookupDisplayField>{};
      // Only the current text is passed on, so a choice kind loses the previous value that the
      // text kinds carry over.
      inner.fieldValue = quvaSingleChoiceValue(fieldValue.value());
      customQuvaField.emplace(std::move(inner));
      break;
    }
    case FieldType::radio: {
      RadioField inner(base);
      quvaChoiceSettings(inner);
      inner.fieldValue = quvaSingleChoiceValue(fieldValue.value());
      customQuvaField.emplace(std::move(inner));
      break;
    }
    case FieldType::multiselect: {
      MultiselectField inner(base);
      quvaChoiceSettings(inner);
      inner.fieldValue = quvaMultiChoiceValue(fieldValue.value());
      customQuvaField.emplace(std::move(inner));
      break;
    }
    case FieldType::checkbox: {
      CheckboxField inner(base);
      quvaChoiceSettings(inner);
      inner.criteria = std::string();
      inner.fieldValue = quvaMultiChoiceValue(fieldValue.value());
      customQuvaField.emplace(std::move(inner));
      break;
    }
    // A base kind without a case builds nothing, and whatever inner field was there before stays
    // in place.
    default: break;
  }
  // Disabling after the switch covers each kind at once, and also an inner field that a caller
  // stored for a base kind not built here.
  if (customQuvaField) customQuvaField->editFieldBase().isDisabled = true;
}

std::optional<TextFieldValue> QuvaField::getCustomQuvaFieldValue() const {
  if (!isCustomQuvaField || !customQuvaField) return std::nullopt;
  const std::optional<FieldKind> expected = quvaInnerKindFor(baseFieldType);
  // baseFieldType can be changed after the build. With a number field inside and the base kind now
  // email, the result is nothing rather than the number's text.
  if (!expected || customQuvaField->kind() != *expected) return std::nullopt;
  // The const reference makes quvaInnerText deduce const Field, so reading takes the typeCast path
  // and not edit.
  const Field& inner = *customQuvaField;
  // A choice kind answers with the display text of its (first) selection.
  if (const auto* single = inner.typeCast<SingleSelectChoiceFieldProtocol>()) {
    // A choice field may have options and yet no selection; that reads as nothing, not as an empty
    // text.
    if (!single->fieldValue.selectedChoice) return std::nullopt;
    return TextFieldValue(single->fieldValue.selectedChoice->value);
  }
  if (const auto* multi = inner.typeCast<MultiSelectChoiceFieldProtocol>()) {
    // front() on an empty vector is undefined, so this test has to come first.
    if (multi->fieldValue.selectedChoices.empty()) return std::nullopt;
    return TextFieldValue(multi->fieldValue.selectedChoices.front().value);
  }
  const TextFieldValue* text = quvaInnerText(inner);
  if (text == nullptr) return std::nullopt;
  // The whole text value is returned by copy, its previous value included.
  return *text;
}

void QuvaField::setCustomQuvaFieldValue(const TextFieldValue& textValue) {
  if (!isCustomQuvaField || !customQuvaField) return;
  const std::optional<FieldKind> expected = quvaInnerKindFor(baseFieldType);
  // This check comes before the disabling below, so a mismatched inner field keeps its enabled
  // state as well as its value.
  if (!expected || customQuvaField->kind() != *expected) return;
  Field& inner = *customQuvaField;
  // The choice branches return early, so the flag is set ahead of them.
  inner.editFieldBase().isDisabled = true;
  // A choice kind takes the whole text as its one option: a list of names is not split.
  if (auto* single = inner.edit<SingleSelectChoiceFieldProtocol>()) {
    // Options and selection are replaced together, which drops the options held before.
    single->fieldValue = quvaSingleChoiceValue(textValue.value());
    return;
  }
  if (auto* multi = inner.edit<MultiSelectChoiceFieldProtocol>()) {
    multi->fieldValue = quvaMultiChoiceValue(textValue.value());
    return;
  }
  // Assigning the whole object replaces the inner field's history too, with that of textValue.
  if (TextFieldValue* text = quvaInnerText(inner)) *text = textValue;
}

}  // namespace omcore
