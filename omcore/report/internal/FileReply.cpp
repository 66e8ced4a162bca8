#include "omcore/report/internal/FileReply.h"

#include "omcore/core/internal/ReplyStatus.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ServerError.h"
#include "omcore/platform/Error.h"

namespace omcore::detail {

Data fileReplyBody(const Data& body, const HTTPURLResponse& response) {
  // An error page (404, 500, ...) saved as the file would be shown or cached as the document.
  detail::requireSuccessfulStatus(response.statusCode);
  return body;
}

Data exportReplyBody(const Data& body, const HTTPURLResponse& response) {
  // Documents are no JSON objects; the server says why it made none in one.
  if (!body.empty() && (body.front() == '{' || body.front() == ' ' || body.front() == '\n' || body.front() == '\r' ||
                        body.front() == '\t')) {
    std::optional<ServerError> refusal;
    try {
      refusal = ServerError::decode(body);
    } catch (const Error&) {
      // Not the error object: a document that happens to start like JSON.
    }
    if (refusal) throw Error(ReportError::serverError(refusal->code, refusal->description));
  }
  return fileReplyBody(body, response);
}

}  // namespace omcore::detail
