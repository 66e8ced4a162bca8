#pragma once

#include <optional>
#include <string>
#include <vector>

#include "omcore/form/model/Field.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Location.h"

namespace omcore {

/// One group of at most ten entries of one form stored on the device while offline, sent together
/// in one bulk submit. `formRecords`, `recordIDs` and `addedLocations` hold one element per stored
/// entry, in the same order (the order the entries were read); an entry stored without a location
/// has none. The i-th element of the reply answers `recordIDs[i]`.
struct OMCORE_API OfflineSubmitModel {
  /// The mode every entry is encoded in.
  FormAccessType formAccessType = FormAccessType::liveForm;
  /// The definition all entries share (its location setting in particular).
  Form form;
  /// The filled fields of each entry.
  std::vector<std::vector<Field>> formRecords;
  /// The local ids of the stored entries.
  std::vector<std::string> recordIDs;
  std::vector<std::optional<Location>> addedLocations;
};

}  // namespace omcore
