#pragma once

// The bounds of a download the library stores page by page (the lookup data of a form kept
// offline, a list report kept offline): how many items (rows, records) and how many bytes one
// download may hold in all, and any bound of its own (a list report's values in memory), set by
// the host process-wide, and the one check of a page against them. Each download keeps its own
// public names, defaults and error texts; this is their shape.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "omcore/platform/Error.h"

namespace omcore::detail {

/// How much a download holds, or a page adds to it: items and bytes.
struct DownloadAmount {
  std::int64_t items = 0;
  std::int64_t bytes = 0;
};

/// One bound of a kind of download as the host sets it: read and written atomically from any
/// thread, a negative number counting as 0. A download reads it when it is made or checks a page.
class DownloadLimit {
 public:
  constexpr explicit DownloadLimit(std::int64_t bound) noexcept : bound_(bound) {}
  DownloadLimit(const DownloadLimit&) = delete;
  DownloadLimit& operator=(const DownloadLimit&) = delete;

  void set(std::int64_t bound) noexcept { bound_.store(bound < 0 ? 0 : bound); }
  std::int64_t get() const noexcept { return bound_.load(); }

 private:
  std::atomic<std::int64_t> bound_;
};

/// The items and bytes bounds of one kind of download, each a `DownloadLimit`.
class DownloadLimits {
 public:
  constexpr explicit DownloadLimits(DownloadAmount defaults) noexcept
      : items_(defaults.items), bytes_(defaults.bytes) {}
  DownloadLimits(const DownloadLimits&) = delete;
  DownloadLimits& operator=(const DownloadLimits&) = delete;

  void setItems(std::int64_t items) noexcept { items_.set(items); }
  void setBytes(std::int64_t bytes) noexcept { bytes_.set(bytes); }
  std::int64_t items() const noexcept { return items_.get(); }
  std::int64_t bytes() const noexcept { return bytes_.get(); }

 private:
  DownloadLimit items_;
  DownloadLimit bytes_;
};

/// Whether `added` after `before` passes `limit` (all three at least 0), computed without overflow.
bool beyondDownloadLimit(std::int64_t before, std::int64_t added, std::int64_t limit) noexcept;

/// `FormError::offlineError("<subject> exceed <bound> <unit>")`, as "Lookup data exceed 10001 rows".
Error downloadExceeds(std::string_view subject, std::int64_t bound, std::string_view unit);

/// Whether `added` may follow `stored` within `limits` (all at least 0; computed without overflow):
/// nothing when it may; otherwise the first bound it passes, items before bytes, as
/// `downloadExceeds(subject, limits.items, itemUnit)` or `downloadExceeds(subject, limits.bytes,
/// "bytes")`.
std::optional<Error> beyondDownloadLimits(std::string_view subject, std::string_view itemUnit, DownloadAmount stored,
                                          DownloadAmount added, DownloadAmount limits);

}  // namespace omcore::detail
