#pragma once

// The one way every part of the sample platform answers with JSON.

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace omcore::tools {

/// Answers `status` with `body` as the platform's JSON.
inline void sendJSON(httplib::Response& res, int status, const nlohmann::ordered_json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json;charset=UTF-8");
}

}  // namespace omcore::tools
