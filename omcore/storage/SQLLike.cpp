/*
 * Puts a backslash before each LIKE special character, so 5%_a becomes 5\%\_a.
 */
#include "omcore/storage/SQLLike.h"

namespace omcore {

std::string sqlLikeLiteral(std::string_view value) {
  std::string result;
  result.reserve(value.size());
  for (char c : value) {
    if (c == '%' || c == '_' || c == '\\') result += '\\';
    result += c;
  }
  return result;
}

}  // namespace omcore
