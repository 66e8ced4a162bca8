/*
 * Keeps a copy-on-write map behind a shared pointer. Copying a library copies the pointer; set
 * builds a changed copy of the map and points only its own library at it, while readings and
 * iterators come straight from the map currently held.
 */
#include "omcore/form/model/RulesLibrary.h"

#include <utility>

namespace omcore {
namespace {

// A function-local static: built once, on first use, so default-built libraries allocate no map
// and report shared storage with each other.
const std::shared_ptr<const RulesLibrary::Map>& rulesLibraryEmptyMap() {
  static const auto empty = std::make_shared<const RulesLibrary::Map>();
  return empty;
}

}  // namespace

RulesLibrary::RulesLibrary() : map_(rulesLibraryEmptyMap()) {}

std::size_t RulesLibrary::size() const noexcept { return map_->size(); }
bool RulesLibrary::empty() const noexcept { return map_->empty(); }
RulesLibrary::Map::const_iterator RulesLibrary::begin() const noexcept { return map_->begin(); }
RulesLibrary::Map::const_iterator RulesLibrary::end() const noexcept { return map_->end(); }

bool RulesLibrary::sharesStorageWith(const RulesLibrary& other) const noexcept { return map_ == other.map_; }

RulesLibrary::Reading RulesLibrary::reading(const std::string& condition) const {
  const auto found = map_->find(condition);
  return found == map_->end() ? nullptr : found->second;
}

void RulesLibrary::set(const std::string& condition, Reading reading) {
  // Never changed in place: other copies may be reading the shared map on other threads.
  auto map = std::make_shared<Map>(*map_);
  (*map)[condition] = std::move(reading);
  // Comes last, so a failed allocation above leaves the old map in place. Iterators taken earlier
  // stay valid only while another copy holds that map.
  map_ = std::move(map);
}

}  // namespace omcore
