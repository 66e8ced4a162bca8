#pragma once

#include <memory>
#include <string>

#include "omcore/app/Component.h"
#include "omcore/core/Request.h"
#include "omcore/form/model/Form.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Fetches the definition of a report's form to edit several of its records at once: GET
/// "api/v2/<workspace>/<app>/form/<form>/meta" of the report's workspace and app with
/// "id_required" "true", "formAccessType" "4" and "viewLinkName" (the report). The reply's "meta"
/// is read as a `bulkEditForm` for the report; neither rules nor an on-load script run, and the
/// form itself is the result. Nothing is cached.
class OMCORE_API BulkEditFormMetaAPIService {
 public:
  using ResultType = Form;

  /// `component` is the report whose records are edited; `formLinkName` its form.
  BulkEditFormMetaAPIService(std::shared_ptr<const ComponentProtocol> component, std::string formLinkName);

  /// The form, or the first error as for `AddFormMetaAPIService::execute()`.
  Promise<Form> execute() const;

  Request customUrlRequest;
  std::shared_ptr<const ComponentProtocol> component;
};

}  // namespace omcore
