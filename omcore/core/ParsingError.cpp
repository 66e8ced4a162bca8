#include "omcore/core/ParsingError.h"

namespace omcore {

const std::string& ParsingError::key() const noexcept {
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
