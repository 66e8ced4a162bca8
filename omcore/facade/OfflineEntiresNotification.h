#pragma once

#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// The notifications about the entries stored offline, as the host registers for them with
/// `OfflineServices::register_` and `unRegister`. Each is posted on
/// `NotificationCenter::defaultCenter()` under its name (`notificationName`), without sender and
/// without details. The library posts the first three; the other three are never posted.
enum class OfflineEntiresNotification {
  /// "OfflineEntriesSubmitting": a bulk synchronisation was asked for (also while one runs).
  offlineEntriesSubmitting,
  /// "OfflineEntriesSubmitted": a bulk synchronisation has ended, successful or not.
  offlineEntriesEnded,
  /// "OfflineEntriesChanged": the stored entries have changed.
  offlineEntriesChanged,
  /// "OfflineEntriesSubmissionFailed".
  offlineEntriesSubmissionFailed,
  /// "OfflineEntriesAdded".
  offlineEntriesAdded,
  /// "OfflineEntriesDeleted".
  offlineEntriesDeleted,
};

/// The notification name the case stands for (`NotificationNames`).
OMCORE_API std::string_view notificationName(OfflineEntiresNotification notification);

}  // namespace omcore
