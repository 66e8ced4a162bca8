#pragma once

// The one way every part of the sample platform answers with JSON.

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace omcore::tools {

// The platform's reply codes that several parts of the sample platform answer with.
inline constexpr int kSuccess = 3000;
inline constexpr int kUnknown = 2944;             // a record or comment that is not there
inline constexpr int kUnknownApplication = 2893;  // an app that is not there
inline constexpr int kBadRequest = 2999;

/// Answers `status` with `body` as the platform's JSON.
inline void sendJSON(httplib::Response& res, int status, const nlohmann::ordered_json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json;charset=UTF-8");
}

}  // namespace omcore::tools
