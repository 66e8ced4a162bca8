#pragma once

#include <concepts>
#include <string_view>

#include "omcore/platform/Data.h"
#include "omcore/platform/JSON.h"

namespace omcore {

/// Names of the notifications about the offline entry queue, as posted on the default
/// notification centre. The offline services post the first three; the host may register for
/// all six.
struct NotificationNames {
  /// A synchronisation of the stored offline entries starts.
  static constexpr std::string_view offlineEntriesSubmitting = "OfflineEntriesSubmitting";
  /// That synchronisation has ended.
  static constexpr std::string_view offlineEntriesEnded = "OfflineEntriesSubmitted";
  /// The stored offline entries changed.
  static constexpr std::string_view offlineEntriesChanged = "OfflineEntriesChanged";
  static constexpr std::string_view offlineEntriesSubmissionFailed = "OfflineEntriesSubmissionFailed";
  static constexpr std::string_view offlineEntriesAdded = "OfflineEntriesAdded";
  static constexpr std::string_view offlineEntriesDeleted = "OfflineEntriesDeleted";
};

/// Parses `data` as JSON (any top-level value is read) and answers it when it is an object.
/// Throws `ResponseError::invalidJSON` when the bytes are not JSON or the top level is not an
/// object; the parser's own error is not passed on.
JSON toJsonDict(const Data& data);

/// True when the collection (bytes, list, map, text) holds at least one element.
template <class C>
  requires requires(const C& c) {
    { c.empty() } -> std::convertible_to<bool>;
  }
bool isNotEmpty(const C& collection) {
  return !collection.empty();
}

}  // namespace omcore
