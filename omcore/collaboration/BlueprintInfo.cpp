/*
 * Turns the JSON of a blueprint reply into a `BlueprintInfo` by walking down its nesting: `parse`
 * hands each transition to `parseTransition`, which hands a confirmation object to
 * `parseConfirmation`. Nothing is caught on the way, so an error in a button's label or type
 * leaves `parse` and no partly filled blueprint is returned.
 */
#include "omcore/collaboration/BlueprintInfo.h"

#include "omcore/collaboration/internal/ApprovalReading.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {

const char* caseName(AlertStyle style) noexcept { return style == AlertStyle::cancel ? "cancel" : "default"; }

BlueprintInfo BlueprintInfoParser::parse() const {
  const auto info = jsonDict.jsonDictionary("blueprint_info");
  BlueprintInfo blueprint;
  blueprint.id_ = detail::approvalText(info, "blueprint_id");
  blueprint.name = detail::approvalText(info, "blueprint_field");
  blueprint.stage = detail::approvalText(info, "current_stage");
  for (const auto& transition : info.arrayValue<JSONDictionary>("transitions")) {
    blueprint.transitions.push_back(parseTransition(transition));
  }
  return blueprint;
}

Transition BlueprintInfoParser::parseTransition(const JSONDictionary& jsonDict) {
  Transition transition;
  transition.id_ = detail::approvalText(jsonDict, "transition_id");
  transition.displayName = detail::approvalText(jsonDict, "display_name");
  transition.description = jsonDict.textAcceptingNumber("description");
  // An absent or unreadable flag counts as not completed instead of failing the transition.
  transition.isCompleted = jsonDict.boolAcceptingNumberOrText("is_completed").value_or(false);
  // A value of another shape, such as a plain text, leaves `confirmation` empty; once it is an
  // object, its own required keys can fail the parse.
  if (auto confirmation = jsonDict.object("confirmation_message")) transition.confirmation = parseConfirmation(*confirmation);
  return transition;
}

Transition::Confirmation BlueprintInfoParser::parseConfirmation(const JSONDictionary& json) {
  Transition::Confirmation confirmation;
  confirmation.confirmationText = detail::approvalText(json, "content");
  for (const auto& button : json.arrayValue<JSONDictionary>("buttons")) {
    // A label is a text or a number in its text form (5 reads "5", 2.5 reads "2.5").
    auto name = detail::approvalText(button, "label");
    // The type is required although just one value matters: 2 gives `cancel`, while 1 or 7 gives
    // `default_`. The text "2" reads as 2.
    const auto type = button.intValue("type");
    confirmation.buttons.push_back(
        Transition::Confirmation::Button{std::move(name), type == 2 ? AlertStyle::cancel : AlertStyle::default_});
  }
  return confirmation;
}

BlueprintInfoParser::BlueprintInfoParser(JSONDictionary jsonDict) : jsonDict(std::move(jsonDict)) {}

}  // namespace omcore
