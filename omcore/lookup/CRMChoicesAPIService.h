#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/core/Request.h"
#include "omcore/form/model/CRMFieldValue.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// A CRM field's records, relayed by the platform: POST "mobileapi/v2/<workspace>/<app>/form/
/// <form>/getcrmvalues" with its parameters in the query (no body), authenticated, retried once on
/// a lost connection, in the component's environment. The reply's records are read with
/// `FieldParser::parseValuesForCRMField` (under "users" for the users module, "data" otherwise);
/// a record without "id" fails the whole page.
class OMCORE_API CRMChoicesAPIService {
 public:
  using ResultType = std::vector<CRMFieldValue>;

  /// A page: "isParam" "true", "per_page" "50", "page" = start index / 50 + 1, "word" (only when
  /// not empty), "type" "ActiveUsers" (users module only), "id" = the field's component id.
  CRMChoicesAPIService(const ComponentProtocol& component, ModuleType crmModuleType, std::int64_t startIndex,
                       std::string_view searchString, std::string_view formCompId);
  /// One record by its CRM id: "crmRecId" = the id, "id" = the field's component id.
  CRMChoicesAPIService(const ComponentProtocol& component, ModuleType crmModuleType, std::string_view formCompId,
                       std::string_view crmID);

  Promise<std::vector<CRMFieldValue>> execute() const;

  Request customUrlRequest;
  ModuleType moduleType;
};

/// One record's details, asked of the CRM server itself (`MintaraConfiguration::crmURL`): GET
/// "crm/v2/<module>/<id>" (each one encoded segment), no query, no language items, the host's
/// token, retried once on a lost connection. The reply's "data" list's first record is read with
/// `FieldParser::parseValueForCRMField`; a reply without that list fails with
/// `ParsingError::valueNotFound("data")`, an empty list with `ResponseError::invalidJSON`.
///
/// The token goes to that server alone, so it must be https (plain http only for a loopback host,
/// which only tests use). Without a usable `crmURL` (absent, unreadable, not https) the request
/// cannot be built: `execute()` rejects with `CommonError::requestError(invalidURL)` on the promise
/// library's default queue and nothing is sent; before configuration it rejects with
/// `CommonError::authError(invalidAuthorization)`.
class OMCORE_API CRMSummaryAPIService {
 public:
  using ResultType = CRMFieldValue;

  CRMSummaryAPIService(ModuleType crmModuleType, std::string_view crmID);

  Promise<CRMFieldValue> execute() const;

  Request customUrlRequest;
  ModuleType moduleType;
};

}  // namespace omcore
