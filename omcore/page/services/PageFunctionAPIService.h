#pragma once

// The server function behind a page button: the request built from the button's action and the
// page's query, and the reply's messages and follow-up task.

#include <memory>
#include <optional>
#include <string>

#include "omcore/app/Component.h"
#include "omcore/app/OpenUrlTask.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/Request.h"
#include "omcore/page/services/MarkupKit.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// What a page function answered: messages to show, the kind of outcome, and the open-URL task it
/// asks the client to follow, if any.
struct OMCORE_API ExecuteFuctionResult {
  enum class Type { error, success, info, none };

  /// Reads the reply; never fails: a missing or mistyped key leaves its field as it was.
  /// - "infoMsg", "successMsg" (URL-decoded), "errorMsg": texts (a number gives its text);
  /// - of "result", only the first object counts: an open-URL task when its "FUNCTION_NAME" is
  ///   "openUrl" exactly and "urlString" and "windowType" are texts ("windowSpecificArgument"
  ///   names an iframe); `infoValue` (the first text of "infoValue") and `headerMessage`
  ///   ("headerMsg") only when both are there with their types;
  /// - `type`: error when there is an error message, else success for a success message, else
  ///   info for an info value or a header, else none (`infoMessage` and the task do not count).
  ExecuteFuctionResult(const JSONDictionary& jsonDict, const ComponentProtocol& component);
  ExecuteFuctionResult() = default;

  std::string infoMessage;
  std::string successMessage;
  std::string errorMessage;
  std::optional<OpenUrlTask> openUrlTask;
  std::string infoValue;
  std::string headerMessage;
  Type type = Type::none;
};

/// "error", "success", "info", "none".
OMCORE_API std::string_view rawValue(ExecuteFuctionResult::Type type) noexcept;

/// The function behind a page button (POST ".../page/<page>/pageNewBtnAction" without a body; query
/// "args", "elementId", and "config" when the action has one; no retry on a lost connection).
class OMCORE_API PageFunctionAPIService {
 public:
  using ResultType = ExecuteFuctionResult;

  /// Nothing when the action names no element. The arguments are the action's own argument text
  /// as it stands; without one they are built from the action's field list and the page's query:
  /// "{" name ":" value, ... "}" in the order of the list, a name missing from the query giving
  /// only its ",". Names and values go in bare, so a name holding ",", ":", "{" or "}", or a value
  /// holding ",", "{" or "}" (a comma list such as "a,b" among them), would change the function's
  /// arguments: the service then fails with `RequestError::invalidRequest` and sends nothing. A
  /// ":" in a value goes as it is ("10:30", "https://x/y"): a value runs to the next ",".
  static std::optional<PageFunctionAPIService> make(std::shared_ptr<const ComponentProtocol> component,
                                                    const OMLKit::PageActionProperties& action);

  /// The reply (a JSON object, else `ResponseError::invalidJSON`) read as `ExecuteFuctionResult`
  /// on the default queue; a status outside 200-299 rejects with `HTTPStatusError`, unread.
  Promise<ExecuteFuctionResult> execute() const;

  Request customUrlRequest;
  std::shared_ptr<const ComponentProtocol> component;

 private:
  PageFunctionAPIService(Request request, std::shared_ptr<const ComponentProtocol> component,
                         std::optional<Error> argumentError);
  /// Arguments that could not be written safely.
  std::optional<Error> argumentError_;
};

}  // namespace omcore
