#pragma once

#include <memory>

#include "omcore/app/Component.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"
#include "omcore/report/model/Record.h"
#include "omcore/report/model/RecordValue.h"

namespace omcore {

/// Asks the server for the plain value of one encrypted field of one record. Nothing is decrypted
/// on the device: the reply's value is read as the column's value of a report record.
class OMCORE_API DecryptionAPIService {
 public:
  using ResultType = RecordValue;

  /// GET "/mobileapi/v2/<workspace>/<app>/view/<report>/decrypt" with "labelName" = the value's
  /// column link name and "recLinkId" = the record id, the language items and the report's
  /// environment; no retry. Never throws: a request that cannot be built fails when sent.
  DecryptionAPIService(RecordValue recordValue, Record record, std::shared_ptr<const ComponentProtocol> report);

  /// The reply, a JSON object (else `ResponseError::invalidJSON`), read on the promise library's
  /// default queue by `parse`.
  Promise<RecordValue> execute() const;

  /// The plain value: "value" (any JSON value, null included; missing:
  /// `ParsingError::valueNotFound("value")`) read by the record parser as the value of the
  /// column, whose `toggleEncryptedField` is cleared; the parser's errors pass through.
  RecordValue parse(const JSON& reply) const;

  RecordValue recordValue;
  Request customUrlRequest;
  Record record;
  std::shared_ptr<const ComponentProtocol> report;
};

}  // namespace omcore
