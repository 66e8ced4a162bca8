/*
 * Formats a URLError as "URLErrorDomain -1001: message", without the colon when the message is
 * empty.
 */
#include "omcore/platform/URLError.h"

namespace omcore {

std::string errorDescription(const URLError& e) {
  std::string text = std::string(URLError::errorDomain) + " " + std::to_string(e.code);
  if (!e.message.empty()) text += ": " + e.message;
  return text;
}

}  // namespace omcore
