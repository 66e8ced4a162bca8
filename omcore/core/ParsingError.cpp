/*
 * Builds the two error unions through named factories and renders them as text. The text joins the
 * type name, the name of the active case and, where the case carries one, the key in quotes.
 */
#include "omcore/core/ParsingError.h"

#include <utility>

namespace omcore {

// The empty first braces initialise the TaggedUnion base, which comes before value in aggregate
// initialisation.
ParsingError ParsingError::valueNotFound(std::string key) { return ParsingError{{}, ValueNotFoundCase{std::move(key)}}; }
ParsingError ParsingError::valueTypeMismatch(std::string key) {
  return ParsingError{{}, ValueTypeMismatchCase{std::move(key)}};
}

ParserGeneralError ParserGeneralError::importantKeyNotFound(std::string key) {
  return ParserGeneralError{{}, ImportantKeyNotFoundCase{std::move(key)}};
}
ParserGeneralError ParserGeneralError::keyNotFound() { return ParserGeneralError{{}, KeyNotFoundCase{}}; }
ParserGeneralError ParserGeneralError::invalidValue() { return ParserGeneralError{{}, InvalidValueCase{}}; }

const std::string& ParsingError::key() const noexcept {
  // One lambda serves both alternatives because each payload has a key member. The explicit
  // reference return type matters: a deduced one would copy the string and leave the caller with a
  // dangling reference.
  return std::visit([](const auto& payload) -> const std::string& { return payload.key; }, value);
}

std::string errorDescription(const ParsingError& e) {
  return std::string("ParsingError.") + caseName(e.kind()) + "(\"" + e.key() + "\")";
}

std::string errorDescription(const ParserGeneralError& e) {
  std::string text = std::string("ParserGeneralError.") + caseName(e.kind());
  if (const auto* important = std::get_if<ParserGeneralError::ImportantKeyNotFoundCase>(&e.value)) {
    text += "(\"" + important->key + "\")";
  }
  return text;
}

}  // namespace omcore
