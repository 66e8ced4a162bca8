#pragma once

#include <optional>
#include <string>
#include <vector>

#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// How a confirmation's button is shown.
enum class AlertStyle { default_, cancel };

/// "default" or "cancel".
OMCORE_API const char* caseName(AlertStyle style) noexcept;

class BlueprintInfoParser;
class TransitionExcecutionAPIService;

/// One transition a record's blueprint offers at its current stage. Made only by the blueprint
/// reader; its id travels back to the server only when the transition is executed. The texts are
/// plain text, as the server sent them.
class OMCORE_API Transition {
 public:
  /// What the user confirms before the transition runs.
  struct OMCORE_API Confirmation {
    struct OMCORE_API Button {
      std::string name;
      AlertStyle style = AlertStyle::default_;
      friend bool operator==(const Button&, const Button&) = default;
    };

    std::string confirmationText;
    std::vector<Button> buttons;
    friend bool operator==(const Confirmation&, const Confirmation&) = default;
  };

  std::string displayName;
  std::optional<std::string> description;
  bool isCompleted = false;
  std::optional<Confirmation> confirmation;

  friend bool operator==(const Transition&, const Transition&) = default;

 private:
  friend class BlueprintInfoParser;
  friend class TransitionExcecutionAPIService;
  Transition() = default;

  std::string id_;
};

/// A record's blueprint: its current stage and the transitions it offers now. Made only by the
/// blueprint reader; hand it back unchanged with the transition to execute.
class OMCORE_API BlueprintInfo {
 public:
  std::string name;
  std::string stage;
  std::vector<Transition> transitions;

  friend bool operator==(const BlueprintInfo&, const BlueprintInfo&) = default;

 private:
  friend class BlueprintInfoParser;
  friend class TransitionExcecutionAPIService;
  BlueprintInfo() = default;

  std::string id_;
};

/// Reads a blueprint reply ("blueprint_info" with "blueprint_id", "blueprint_field",
/// "current_stage" and "transitions"). A missing or unusable required value throws
/// `ParsingError::valueNotFound` naming its key; one bad transition fails the whole blueprint.
class OMCORE_API BlueprintInfoParser {
 public:
  explicit BlueprintInfoParser(JSONDictionary jsonDict);

  BlueprintInfo parse() const;

  JSONDictionary jsonDict;

 private:
  static Transition parseTransition(const JSONDictionary& jsonDict);
  static Transition::Confirmation parseConfirmation(const JSONDictionary& json);
};

}  // namespace omcore
