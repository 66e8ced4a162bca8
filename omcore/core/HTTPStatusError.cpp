/*
 * Formats the status for logs: 404 gives "HTTPStatusError(404)".
 */
#include "omcore/core/HTTPStatusError.h"

namespace omcore {

std::string errorDescription(const HTTPStatusError& error) {
  return "HTTPStatusError(" + std::to_string(error.statusCode) + ")";
}

}  // namespace omcore
