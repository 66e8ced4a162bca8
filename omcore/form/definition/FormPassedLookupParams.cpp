// FormParser::shouldUpdatePassedLookupParam: a value passed from another form's lookup field,
// converted into the kind of the field that receives it.

#include <string>

#include "omcore/core/StringExtensions.h"
#include "omcore/form/model/CompositeFieldValues.h"
#include "omcore/form/definition/FormParser.h"

namespace omcore {
namespace {

using PassedCase = InputValues::Case;
using PassedUpdate = std::optional<PassedLookupParamUpdate>;

// The result is always engaged, so a false flag still carries a merged value. Converters that find
// no conversion at all return nullopt instead, and callers must keep these two outcomes apart.
PassedUpdate passedUpdate(bool shouldUpdate, InputValues merged) {
  return PassedLookupParamUpdate{shouldUpdate, std::move(merged)};
}

// Both sides are lowercased, so "TRUE", "True" and "true" all count as the same word.
bool passedEqualsIgnoringCase(std::string_view a, std::string_view b) {
  return String::unicodeLowercased(a) == String::unicodeLowercased(b);
}

/// A text (a choice's value, joined keys) written into a decision box: only true or false, in any
/// letter case, convert.
PassedUpdate passedWordAsDecision(const std::string& word) {
  // The whole word has to match: "yes" or the joined keys "true,false" give no result rather than
  // a guessed decision.
  if (passedEqualsIgnoringCase(word, "true")) return passedUpdate(true, InputValues::decisionFieldValue(true));
  if (passedEqualsIgnoringCase(word, "false")) return passedUpdate(true, InputValues::decisionFieldValue(false));
  return std::nullopt;
}

// Copies the receiving value and replaces its selection alone, so the receiver's own choice list
// and loading flags survive. The receiver must already be known to be a single select, because the
// getIf result is dereferenced without a check.
PassedUpdate passedWithSelection(const InputValues& receiving, Choice selection) {
  SingleSelectChoiceFieldValue value = receiving.getIf<PassedCase::singleSelectChoiceFieldValue>()->fieldValue;
  value.selectedChoice = std::move(selection);
  return passedUpdate(true, InputValues::singleSelectChoiceFieldValue(std::move(value)));
}

PassedUpdate passedText(const std::string& text, const InputValues& receiving) {
  switch (receiving.kind()) {
    case PassedCase::textFieldValue:
    case PassedCase::phoneNumberFieldValue:
      // A phone receiver also gets a text case here, not a phone case: "123" comes back as the
      // text "123". Empty text yields a result whose flag is false.
      return passedUpdate(!text.empty(), InputValues::textFieldValue(text));
    case PassedCase::decisionFieldValue:
      // The comparison is exact, unlike passedWordAsDecision: "true" converts, "True" does not.
      if (text == "true" || text == "false") return passedUpdate(true, InputValues::decisionFieldValue(text == "true"));
      return std::nullopt;
    case PassedCase::singleSelectChoiceFieldValue: {
      // An empty text gives no result here, whereas a text receiver gets an empty value with a
      // false flag.
      if (text.empty()) return std::nullopt;
      const std::string decoded = String::decodingHTMLEntities(text);
      // The decoded text serves as both key and value: "x &amp; y" becomes a choice with "x & y"
      // in both. It need not be among the receiver's choices.
      return passedWithSelection(receiving, Choice::undecoded(decoded, decoded));
    }
    default:
      return std::nullopt;
  }
}

PassedUpdate passedDecision(bool flag, const InputValues& receiving) {
  const std::string word = flag ? "true" : "false";
  switch (receiving.kind()) {
    case PassedCase::textFieldValue: return passedUpdate(true, InputValues::textFieldValue(word));
    case PassedCase::decisionFieldValue: return passedUpdate(true, InputValues::decisionFieldValue(flag));
    case PassedCase::singleSelectChoiceFieldValue: return passedWithSelection(receiving, Choice::undecoded(word, word));
    // The number takes the word and the country code is emptied. The choice conversions differ, as
    // they keep the receiver's code.
    case PassedCase::phoneNumberFieldValue: return passedUpdate(true, InputValues::phoneNumberFieldValue("", word));
    default: return std::nullopt;
  }
}

PassedUpdate passedSingleChoice(const SingleSelectChoiceFieldValue& passed, const InputValues& receiving) {
  // Without a selection nothing converts, whatever the receiving kind.
  if (!passed.selectedChoice) return std::nullopt;
  const Choice& choice = *passed.selectedChoice;
  switch (receiving.kind()) {
    // The choice's value is written, not its key; an empty value turns the flag off.
    case PassedCase::textFieldValue: return passedUpdate(!choice.value.empty(), InputValues::textFieldValue(choice.value));
    case PassedCase::decisionFieldValue: return passedWordAsDecision(choice.value);
    // The choice is handed over whole, with its own key and value and no further decoding.
    case PassedCase::singleSelectChoiceFieldValue: return passedWithSelection(receiving, choice);
    case PassedCase::phoneNumberFieldValue:
      return passedUpdate(true, InputValues::phoneNumberFieldValue(
                                    receiving.getIf<PassedCase::phoneNumberFieldValue>()->countryCode, choice.value));
    default: return std::nullopt;
  }
}

PassedUpdate passedMultiChoice(const MultiSelectChoiceFieldValue& passed, const InputValues& receiving) {
  if (passed.selectedChoices.empty()) return std::nullopt;
  std::string keys;
  for (const Choice& choice : passed.selectedChoices) {
    // Comparing addresses finds the first element, so commas land only between keys: a and b give
    // "a,b". This needs the loop variable to stay a reference; a copy would never match the front
    // and would add a leading comma.
    if (&choice != &passed.selectedChoices.front()) keys += ",";
    keys += choice.key;
  }
  switch (receiving.kind()) {
    case PassedCase::textFieldValue: return passedUpdate(!keys.empty(), InputValues::textFieldValue(keys));
    // With several choices the joined string contains a comma and cannot match, so only a lone key
    // such as "False" becomes a decision.
    case PassedCase::decisionFieldValue: return passedWordAsDecision(keys);
    case PassedCase::multiSelectChoiceFieldValue: {
      // Starting from the receiver's value keeps its offered choices; the passed selection then
      // replaces the old one entirely instead of being added to it.
      MultiSelectChoiceFieldValue value = receiving.getIf<PassedCase::multiSelectChoiceFieldValue>()->fieldValue;
      value.selectedChoices = passed.selectedChoices;
      return passedUpdate(true, InputValues::multiSelectChoiceFieldValue(std::move(value)));
    }
    case PassedCase::phoneNumberFieldValue:
      return passedUpdate(true, InputValues::phoneNumberFieldValue(
                                    receiving.getIf<PassedCase::phoneNumberFieldValue>()->countryCode, keys));
    default: return std::nullopt;
  }
}

PassedUpdate passedPhoneNumber(const InputValues::PhoneNumberFieldValueCase& passed, const InputValues& receiving) {
  // Only the receiver's kind matters; its old text plays no part in the result.
  if (const auto* text = receiving.getIf<PassedCase::textFieldValue>()) {
    (void)text;
    // The flag depends on the number alone: "+49" with no number still merges to "+49", but with a
    // false flag.
    return passedUpdate(!passed.number.empty(), InputValues::textFieldValue(passed.countryCode + passed.number));
  }
  if (const auto* phone = receiving.getIf<PassedCase::phoneNumberFieldValue>()) {
    // Each half falls back separately to the receiver's: "+49" without a number, passed into "+91"
    // and "98765", gives "+49" and "98765".
    return passedUpdate(true, InputValues::phoneNumberFieldValue(
                                  passed.countryCode.empty() ? phone->countryCode : passed.countryCode,
                                  passed.number.empty() ? phone->number : passed.number));
  }
  return std::nullopt;
}

// Merges parts by linkName into a copy of the receiver's parts, so their order and count stay as
// they were and a passed name without a match is dropped.
PassedUpdate passedComposite(const std::vector<SubField>& passed, const std::vector<SubField>& receiving) {
  std::vector<SubField> merged = receiving;
  bool updated = false;
  for (const SubField& part : passed) {
    const std::string& linkName = subFieldProtocol(part).linkName;
    const InputValues value = getValue(part);
    if (const auto* text = value.getIf<PassedCase::textFieldValue>()) {
      // Empty text is skipped so that it cannot blank out what the receiver holds.
      if (text->fieldValue.empty()) continue;
      // The loop does not stop at the first match, so every part sharing the name is written. If
      // two passed parts share a name, the later one overwrites the earlier.
      for (SubField& target : merged) {
        if (subFieldProtocol(target).linkName != linkName) continue;
        setInputValue(target, value);
        // Counted as updated even where the part takes no text: the part was named and given one.
        updated = true;
      }
    } else if (const auto* choice = value.getIf<PassedCase::singleSelectChoiceFieldValue>()) {
      const auto& selected = choice->fieldValue.selectedChoice;
      // The key decides whether a choice counts as filled: an empty key is skipped even if the
      // value has text.
      if (!selected || selected->key.empty()) continue;
      for (SubField& target : merged) {
        auto* choicePart = std::get_if<SingleSelectChoiceSubField>(&target);
        // A part of the same name that is not a single select is passed over and does not count as
        // updated.
        if (choicePart == nullptr || choicePart->linkName != linkName) continue;
        choicePart->fieldValue.selectedChoice = selected;
        updated = true;
      }
    } else {
      // One passed part of any other kind discards the whole merge, including parts already
      // written to the copy.
      return std::nullopt;
    }
  }
  return passedUpdate(updated, InputValues::compositeFieldValue(std::move(merged)));
}

}  // namespace

// Dispatches on the passed value's kind, and each branch then looks at the receiver's. Nullopt
// means the pairing has no conversion, a false flag means there is a value but no update is called
// for, and true means the merged value should be taken. Neither argument is modified.
std::optional<PassedLookupParamUpdate> FormParser::shouldUpdatePassedLookupParam(const InputValues& param,
                                                                                const InputValues& popFormFieldValue) {
  switch (param.kind()) {
    case PassedCase::textFieldValue:
      return passedText(param.getIf<PassedCase::textFieldValue>()->fieldValue, popFormFieldValue);
    case PassedCase::decisionFieldValue:
      return passedDecision(param.getIf<PassedCase::decisionFieldValue>()->fieldValue, popFormFieldValue);
    case PassedCase::singleSelectChoiceFieldValue:
      return passedSingleChoice(param.getIf<PassedCase::singleSelectChoiceFieldValue>()->fieldValue, popFormFieldValue);
    case PassedCase::multiSelectChoiceFieldValue:
      return passedMultiChoice(param.getIf<PassedCase::multiSelectChoiceFieldValue>()->fieldValue, popFormFieldValue);
    case PassedCase::phoneNumberFieldValue:
      return passedPhoneNumber(*param.getIf<PassedCase::phoneNumberFieldValue>(), popFormFieldValue);
    case PassedCase::compositeFieldValue: {
      const auto* receiving = popFormFieldValue.getIf<PassedCase::compositeFieldValue>();
      // A composite converts only into another composite.
      if (receiving == nullptr) return std::nullopt;
      return passedComposite(param.getIf<PassedCase::compositeFieldValue>()->fieldValue, receiving->fieldValue);
    }
    case PassedCase::arFieldValue: {
      const auto* receiving = popFormFieldValue.getIf<PassedCase::arFieldValue>();
      const ARFieldValue& passed = param.getIf<PassedCase::arFieldValue>()->fieldValue;
      if (receiving == nullptr || !passed.model) return std::nullopt;
      // The copy keeps the receiver's remaining AR data, such as its saturation; only model and
      // annotation come from the passed value.
      ARFieldValue value = receiving->fieldValue;
      value.model = passed.model;
      value.annotation = passed.annotation;
      return passedUpdate(true, InputValues::arFieldValue(std::move(value)));
    }
    // These kinds are listed by name instead of under a default label, which lets a compiler warn
    // when a newly added kind is not handled.
    case PassedCase::mediaFieldValue:
    case PassedCase::imageFieldValue:
    case PassedCase::urlFieldValue:
    case PassedCase::crmFieldValue:
    case PassedCase::noValueFound:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace omcore
