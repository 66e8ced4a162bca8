/*
 * Tests what is stored plus what a page adds against the limits, and turns the first bound passed
 * into an offline error naming it.
 */
#include "omcore/core/internal/DownloadBounds.h"

#include <string>

#include "omcore/core/MintaraError.h"

namespace omcore::detail {

bool beyondDownloadLimit(std::int64_t before, std::int64_t added, std::int64_t limit) noexcept {
  // Subtracting from the limit avoids the sum before + added, which could overflow. With limit 10,
  // 7 stored and 3 added pass, as 7 > 7 is false; 8 stored do not.
  return added > limit || before > limit - added;
}

Error downloadExceeds(std::string_view subject, std::int64_t bound, std::string_view unit) {
  std::string text(subject);
  text += " exceed ";
  text += std::to_string(bound);
  text += ' ';
  text += unit;
  return Error(FormError::offlineError(std::move(text)));
}

std::optional<Error> beyondDownloadLimits(std::string_view subject, std::string_view itemUnit, DownloadAmount stored,
                                          DownloadAmount added, DownloadAmount limits) {
  if (beyondDownloadLimit(stored.items, added.items, limits.items)) {
    return downloadExceeds(subject, limits.items, itemUnit);
  }
  if (beyondDownloadLimit(stored.bytes, added.bytes, limits.bytes)) {
    return downloadExceeds(subject, limits.bytes, "bytes");
  }
  return std::nullopt;
}

}  // namespace omcore::detail
