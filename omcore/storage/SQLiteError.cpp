#include "omcore/storage/SQLiteError.h"

#include "omcore/platform/TaggedUnion.h"

namespace omcore {

std::string errorDescription(const SQLiteError& error) {
  std::string text = std::string("SQLiteError.") + caseName(error.kind);
  if (error.code != 0) text += "(" + std::to_string(error.code) + ")";
  if (!error.message.empty()) text += ": " + error.message;
  return text;
}

}  // namespace omcore
