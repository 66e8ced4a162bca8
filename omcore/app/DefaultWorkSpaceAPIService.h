#pragma once

#include <string>

#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Makes a workspace the user's default (POST "/api/v2/<workspace>/makedefault"). Created for one
/// call, held by `std::shared_ptr`, run through `OMAPIService::loadAPI`.
class OMCORE_API DefaultWorkSpaceAPIService {
 public:
  using ResultType = bool;

  explicit DefaultWorkSpaceAPIService(std::string workSpaceName);
  DefaultWorkSpaceAPIService(const DefaultWorkSpaceAPIService&) = delete;
  DefaultWorkSpaceAPIService& operator=(const DefaultWorkSpaceAPIService&) = delete;

  /// Sends the request on a transport of its own, without a retry. Fulfils with true when the
  /// reply's "code" is the number 3000 and with false for any other code or none: the server's
  /// refusal is an answer, not a failure. Rejects with the transport's error or with
  /// `ResponseError::invalidJSON` for a body that is not a JSON object. Nothing is cached.
  Promise<bool> execute();

  std::string workSpaceName;
};

}  // namespace omcore
