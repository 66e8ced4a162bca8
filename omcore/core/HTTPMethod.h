#pragma once

#include <optional>
#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// The methods a `Request` can carry, with their wire texts as raw values.
enum class HTTPMethod { get, post, patch, put, delete_, options };

/// "GET", "POST", "PATCH", "PUT", "DELETE", "OPTIONS".
OMCORE_API std::string_view rawValue(HTTPMethod method) noexcept;
/// Exactly those texts (case-sensitive); nothing for any other text.
OMCORE_API std::optional<HTTPMethod> httpMethodFromRawValue(std::string_view text) noexcept;

}  // namespace omcore
