#pragma once

// Which stored entries are being sent now, so that one entry never goes to the platform twice at
// once: a synchronisation group takes its entries as it prepares them, a failed entry's
// resubmission takes its entry before anything is uploaded, and each lets go once the reply is
// applied. Internal: not installed.

#include <memory>
#include <string>

namespace omcore::detail {

/// An entry taken for sending. While it is held no other sending can take the entry; it is let go
/// by `release()` or when the last owner of it goes.
class OfflineEntryInFlight {
 public:
  OfflineEntryInFlight(std::string databasePath, std::string recordID);
  ~OfflineEntryInFlight();
  OfflineEntryInFlight(const OfflineEntryInFlight&) = delete;
  OfflineEntryInFlight& operator=(const OfflineEntryInFlight&) = delete;

  /// Lets the entry go (once; later calls do nothing).
  void release() noexcept;

 private:
  friend std::shared_ptr<OfflineEntryInFlight> takeOfflineEntryForSending(const std::string&, const std::string&);

  std::string databasePath_;
  std::string recordID_;
  bool released_ = false;
};

/// Takes the entry `recordID` of the database file at `databasePath` for sending; null when a
/// sending holds it already. Thread-safe.
std::shared_ptr<OfflineEntryInFlight> takeOfflineEntryForSending(const std::string& databasePath,
                                                                 const std::string& recordID);

}  // namespace omcore::detail
