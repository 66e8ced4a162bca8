/*
 * Builds the SQLiteError values of each kind and renders them as one line of text. Only cannotOpen
 * and statementFailed take a code; the other factories set it to 0, which the text then leaves
 * out.
 */
#include "omcore/storage/SQLiteError.h"

#include <utility>

#include "omcore/platform/TaggedUnion.h"

namespace omcore {

SQLiteError SQLiteError::cannotOpen(int code, std::string message) {
  return {Kind::cannotOpen, code, std::move(message)};
}

SQLiteError SQLiteError::invalidIdentifier(std::string message) {
  return {Kind::invalidIdentifier, 0, std::move(message)};
}

SQLiteError SQLiteError::invalidDefinition(std::string message) {
  return {Kind::invalidDefinition, 0, std::move(message)};
}

SQLiteError SQLiteError::statementFailed(int code, std::string message) {
  return {Kind::statementFailed, code, std::move(message)};
}

SQLiteError SQLiteError::typeMismatch(std::string message) { return {Kind::typeMismatch, 0, std::move(message)}; }

// A typeMismatch with an empty message gives just "SQLiteError.typeMismatch".
std::string errorDescription(const SQLiteError& error) {
  std::string text = std::string("SQLiteError.") + caseName(error.kind);
  if (error.code != 0) text += "(" + std::to_string(error.code) + ")";
  if (!error.message.empty()) text += ": " + error.message;
  return text;
}

}  // namespace omcore
