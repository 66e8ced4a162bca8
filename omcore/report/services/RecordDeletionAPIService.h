#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "omcore/app/Application.h"
#include "omcore/app/Component.h"
#include "omcore/app/OpenUrlTask.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/platform/TaggedUnion.h"

namespace omcore {

/// A follow-up of one record's deletion, for the host to carry out.
struct OMCORE_API DeleteTask : TaggedUnion<DeleteTask> {
  enum class Case { cancelDelete, alert, info, openURLTasks };
  struct CancelDeleteCase {
    std::string message;
  };
  struct AlertCase {
    std::string message;
  };
  struct InfoCase {
    std::string header;
    std::vector<std::string> message;
  };
  struct OpenURLTasksCase {
    std::vector<OpenUrlTask> tasks;
  };

  std::variant<CancelDeleteCase, AlertCase, InfoCase, OpenURLTasksCase> value;

  /// A workflow cancelled the deletion of this record.
  static DeleteTask cancelDelete(std::string message);
  static DeleteTask alert(std::string message);
  static DeleteTask info(std::string header, std::vector<std::string> message);
  static DeleteTask openURLTasks(std::vector<OpenUrlTask> tasks);
};

/// The server's answer to a deletion, one result per record.
struct OMCORE_API DeleteResponse {
  struct OMCORE_API Result {
    /// The server's status for this record.
    std::int64_t statusCode = 0;
    std::string recordID;
    std::optional<std::string> message;
    /// Those of "error" in order, then the URL to open, then the information list.
    std::vector<DeleteTask> tasks;
  };

  std::vector<Result> results;
};

/// Reads a deletion reply. URLs to open are classified with the open-URL parser for the report's
/// application.
struct OMCORE_API DeleteResponseParser {
  JSONDictionary response;
  std::shared_ptr<const ApplicationProtocol> application;

  /// Throws the `ParsingError` of the reader for a "result" that is no list of objects, or for an
  /// entry without an integer "code" (a number or a decimal text), without a "data" object, or
  /// whose "data" → "ID" is not a JSON number (a text fails too); no partial response. Malformed
  /// tasks are dropped, never fail.
  DeleteResponse parse() const;
};

/// Deletes records of a report.
class OMCORE_API RecordDeletionAPIService {
 public:
  using ResultType = DeleteResponse;

  /// DELETE "api/v2/<workspace>/<app>/view/<report>" with the JSON body
  /// {"criteria":"(ID == a || ID == b)","result":{"tasks":"true","message":"true"}} ("()" for no
  /// ids), the language items and the report's environment; no retry. An id that is not one or
  /// more ASCII letters, digits, "_" and "-" would change the criteria: the request then fails with
  /// `CommonError::requestError(invalidRequest)` and nothing is sent. Never throws.
  RecordDeletionAPIService(std::shared_ptr<const ComponentProtocol> report, const std::vector<std::string>& recordIDs);

  /// The reply, a JSON object (else `ResponseError::invalidJSON`), read by `DeleteResponseParser`
  /// with the report's application on the promise library's default queue.
  Promise<DeleteResponse> execute() const;

  Request customUrlRequest;
  std::shared_ptr<const ComponentProtocol> report;
};

/// Duplicates records of a report.
class OMCORE_API RecordDuplicationAPIService {
 public:
  using ResultType = bool;

  /// POST "api/v2/<workspace>/<app>/view/<report>/record/duplicate" with the JSON body
  /// {"data":{"ID":[<ids as texts>]}} and one "Content-Type: application/json", the language items
  /// and the report's environment; no retry. Never throws.
  RecordDuplicationAPIService(const ComponentProtocol& report, const std::vector<std::string>& recordIDs);

  /// True exactly when the reply's "code" is the number 3000; any other JSON object gives false (a
  /// refusal is no failure). A body that is not a JSON object fails with
  /// `ResponseError::invalidJSON`.
  Promise<bool> execute() const;

  Request customUrlRequest;
};

}  // namespace omcore
