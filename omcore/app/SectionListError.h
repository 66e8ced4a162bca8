#pragma once

#include <string>
#include <string_view>

#include "omcore/app/ServerMessageError.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The server refused a request for an app's sections or components: `errorMessage` carries its
/// own error text, passed through.
struct OMCORE_API SectionListError : detail::ServerMessageError<SectionListError> {
  static constexpr std::string_view name = "SectionListError";
};

/// "SectionListError.errorMessage(<text>)", for logs.
OMCORE_API std::string errorDescription(const SectionListError& e);

}  // namespace omcore
