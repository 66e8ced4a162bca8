#include "omcore/form/model/Field.h"

namespace omcore {

FieldProtocol::FieldProtocol(FieldBase base) : fieldBase(std::move(base)) {}

FieldProtocol::~FieldProtocol() = default;

bool Field::sharesStorageWith(const Field& other) const noexcept { return stored_ == other.stored_; }

FieldProtocol& Field::unsharedBase() {
  // A count of one means no other copy can see this storage; a count that drops between the test
  // and the copy only costs an unneeded copy.
  if (stored_.use_count() != 1) stored_ = copy_(*stored_);
  return *stored_;
}

}  // namespace omcore
