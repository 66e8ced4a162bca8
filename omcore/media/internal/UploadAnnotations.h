#pragma once

// The annotations of an uploaded image as the upload requests send them (internal).

#include <optional>
#include <string>

#include "omcore/core/JSONDictionary.h"

namespace omcore::detail {

/// The annotations as compact JSON text; nothing without annotations or when they do not write
/// as JSON (text that is not UTF-8). Never throws.
std::optional<std::string> annotationText(const std::optional<JSONDictionary>& annotationInfo);

}  // namespace omcore::detail
