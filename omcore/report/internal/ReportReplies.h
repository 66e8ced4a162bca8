#pragma once

// The small replies of the report's record actions that answer a Boolean (internal: not
// installed). Named here so the fuzz target reaches them as the services do.

#include "omcore/platform/JSON.h"

namespace omcore::detail {

/// A duplication reply: true only for "code" the number 3000 (3000.0 too); a text "3000" or a
/// Boolean is no success. Never throws.
bool duplicationSucceeded(const JSON& reply);

/// An audit reply: true only when "code" reads as the integer 3000 (a number or a decimal text)
/// and "success" as true (true, the number 1 or the text "true"). Never throws.
bool auditAccepted(const JSON& reply);

}  // namespace omcore::detail
