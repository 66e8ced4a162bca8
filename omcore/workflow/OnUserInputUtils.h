#pragma once

#include <memory>

#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/platform/Export.h"
#include "omcore/workflow/FormOnUserInputResponseProtocol.h"
#include "omcore/workflow/SorlaProperties.h"

namespace omcore {

/// The step after a field's AI fields were computed: the field's own on-user-input script, started
/// in the context the form was opened in (the wrapper the form façade would build), or the
/// screen's `sorlaCompleted` when nothing runs.
struct OMCORE_API OnUserInputUtils {
  /// The run's context; its form is the form after the AI runs.
  SorlaProperties sorlaProperties;
  /// The host's screen, held weakly as every script run holds it.
  std::weak_ptr<FormOnUserInputResponseProtocol> delegate;

  /// By the form's access type: an edit needs `recordLinkID` and `viewLinkName`, a form added from
  /// a report `viewLinkName`, a form opened from a lookup `lookupAssistant` (an empty text counts
  /// as given); a plain or unknown form needs nothing. Throws `FormError::sorlaError` with
  /// "RecordLinkId and ViewLinkName is required", "ViewLinkName is required" or "Lookup Assistant
  /// is required" before anything is sent or posted. A bulk-edit form, a path that finds no field
  /// and a field without an on-user-input script run nothing: the screen gets `sorlaCompleted`
  /// with the path and the tag, on the main queue.
  void proceedForUserInputChanges(const FieldAccessPath& fieldAccessPath) const;
};

}  // namespace omcore
