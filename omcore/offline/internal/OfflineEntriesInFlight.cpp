#include "omcore/offline/internal/OfflineEntriesInFlight.h"

#include <mutex>
#include <set>
#include <utility>

namespace omcore::detail {
namespace {

struct EntriesInFlight {
  std::mutex lock;
  std::set<std::pair<std::string, std::string>> entries;
};

EntriesInFlight& entriesInFlight() {
  static auto* const instance = new EntriesInFlight();  // never destroyed: a sending may end at exit
  return *instance;
}

}  // namespace

OfflineEntryInFlight::OfflineEntryInFlight(std::string databasePath, std::string recordID)
    : databasePath_(std::move(databasePath)), recordID_(std::move(recordID)) {}

OfflineEntryInFlight::~OfflineEntryInFlight() { release(); }

void OfflineEntryInFlight::release() noexcept {
  EntriesInFlight& all = entriesInFlight();
  const std::lock_guard guard(all.lock);
  if (released_) return;
  released_ = true;
  all.entries.erase({databasePath_, recordID_});
}

std::shared_ptr<OfflineEntryInFlight> takeOfflineEntryForSending(const std::string& databasePath,
                                                                 const std::string& recordID) {
  // Made first, so that nothing can fail between taking the entry and handing out its holder.
  auto taken = std::make_shared<OfflineEntryInFlight>(databasePath, recordID);
  EntriesInFlight& all = entriesInFlight();
  bool free = false;
  {
    const std::lock_guard guard(all.lock);
    free = all.entries.emplace(databasePath, recordID).second;
    // Held by another sending: this holder lets nothing go when it goes (after the lock).
    if (!free) taken->released_ = true;
  }
  if (!free) return nullptr;
  return taken;
}

}  // namespace omcore::detail
