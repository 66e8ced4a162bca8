/*
 * Streams a header as name, colon, space and value, with no line end.
 */
#include "omcore/core/HTTPHeader.h"

#include <ostream>

namespace omcore {

std::ostream& operator<<(std::ostream& out, const HTTPHeader& header) {
  return out << header.name << ": " << header.value;
}

}  // namespace omcore
