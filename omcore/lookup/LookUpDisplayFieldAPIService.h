#pragma once

#include <optional>
#include <string>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/core/Request.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/form/model/LookUpAPIConfiguration.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// The display columns of a lookup field's advanced search: GET "api/v2/<workspace>/<app>/form/
/// <form>/field/<field>/displayfields" with the form context ("formAccessType"; view add and bulk
/// edit add "id_required" "true" and "viewLinkName", an edit form "ID" too; a lookup form the
/// lookup context when one is given), then the language items; authenticated, not retried, in the
/// component's environment. No paging, no search.
///
/// A reply reads when its "code" is 3000 (a number, or a text of that integer) and "fields" is a
/// list of objects; anything else fails with `FormError::parsingError("An error occurred.")`.
/// Each entry needs "display_order" and "type" (integers, or texts of one), and
/// "form_component_id", "link_name", "display_name" and "separator" (texts, or numbers as their
/// text); an entry lacking one is dropped. A type code that is no field type is `unknown`. The
/// columns come sorted by display order, entries of equal order in reply order.
class OMCORE_API LookUpDisplayFieldAPIService {
 public:
  using ResultType = std::vector<AdvancedLookupDisplayField>;

  LookUpDisplayFieldAPIService(const std::optional<std::string>& recordId,
                               const std::optional<std::string>& viewLinkName, const ComponentProtocol& component,
                               FormAccessType formAccessType, FieldAccessPath fieldAccessPath,
                               const std::optional<LookUpAPIConfiguration>& assistant);

  /// The sorted columns.
  Promise<std::vector<AdvancedLookupDisplayField>> execute() const;
  /// The reply, checked as for `execute()`, written again as compact JSON, for the offline store.
  Promise<Data> executeData() const;

  /// Stored reply data as the sorted columns; anything unreadable gives none.
  static std::vector<AdvancedLookupDisplayField> getAdvancedLookupDisplayFields(const Data& data);
  /// The entries that read, sorted stably by display order.
  static std::vector<AdvancedLookupDisplayField> advancedLookupDisplayFieldsParser(const std::vector<JSON>& jsonDictArray);
  /// The "fields" of a reply object whose code is 3000; throws the service's error otherwise.
  static std::vector<JSON> checkedFields(const JSON& reply);

  Request customUrlRequest;
  FieldAccessPath fieldAccessPath;
};

}  // namespace omcore
