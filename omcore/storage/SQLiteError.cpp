#include "omcore/storage/SQLiteError.h"

namespace omcore {

const char* caseName(SQLiteError::Kind kind) noexcept {
  switch (kind) {
    case SQLiteError::Kind::cannotOpen: return "cannotOpen";
    case SQLiteError::Kind::invalidIdentifier: return "invalidIdentifier";
    case SQLiteError::Kind::invalidDefinition: return "invalidDefinition";
    case SQLiteError::Kind::statementFailed: return "statementFailed";
    case SQLiteError::Kind::typeMismatch: return "typeMismatch";
  }
  return "?";
}

std::string errorDescription(const SQLiteError& error) {
  std::string text = std::string("SQLiteError.") + caseName(error.kind);
  if (error.code != 0) text += "(" + std::to_string(error.code) + ")";
  if (!error.message.empty()) text += ": " + error.message;
  return text;
}

}  // namespace omcore
