#pragma once

#include <string>
#include <string_view>

#include "omcore/app/ServerMessageError.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The server refused a request for the app list, the workspaces or the demo users:
/// `errorMessage` carries its own error text, passed through.
struct OMCORE_API AppListError : detail::ServerMessageError<AppListError> {
  static constexpr std::string_view name = "AppListError";
};

/// "AppListError.errorMessage(<text>)", for logs.
OMCORE_API std::string errorDescription(const AppListError& e);

}  // namespace omcore
