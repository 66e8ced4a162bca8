#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/core/Request.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/form/model/LookUpAPIConfiguration.h"
#include "omcore/form/request/IntegrationSearchCriteria.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"
#include "omcore/reference/Choice.h"

namespace omcore {

/// One page of a choice field's options: GET "api/v2/<workspace>/<app>/form/<form>/field/<field>/
/// options" (a subform cell's field as "<subform>.<field>", no row) with "from" = the start index,
/// "limit" = "200" (`CoreConstants::choiceFetchLimit`), the form context ("formAccessType"; view
/// add and bulk edit add "id_required" "true" and "viewLinkName", an edit form "ID" too, each
/// empty when not given), "searchkey" when the search text is not empty, then the language items;
/// authenticated, not retried, in the component's environment. The parameters of the three other
/// ways a page is asked for come after the language items.
///
/// A reply reads when its "code" is 3000 (a number, or a text of that integer) and it has an
/// "options" list of objects: each object with an "id" and a "text" (texts, or numbers and
/// Booleans as their text) becomes a choice, both decoded of HTML character references; objects
/// without either are dropped. With display fields (an advanced-lookup search), and when every
/// member of every option is a text or a number, each option's text is instead its display
/// columns' values joined, each after its column's separator (a number read as its text, a column
/// the option lacks adding nothing); a page holding any other value is read by "id" and "text".
/// Any other reply, an "options" list with an element that is no object included, fails with
/// `FormError::parsingError("An error occurred.")`; transport errors come unchanged.
class OMCORE_API ChoicesV2APIService {
 public:
  using ResultType = std::vector<Choice>;

  /// A plain page, for a field of `form`. When the field is a dynamic lookup, the current values
  /// of the fields it is filtered by follow (`ParameterBuilder::getDependentFieldParameters`);
  /// then, for a form opened from another form's lookup, that context
  /// (`LookupParameterBuilder::getParameters`, without the script-only items).
  ChoicesV2APIService(const std::optional<std::string>& recordId, const std::optional<std::string>& viewLinkName,
                      const ComponentProtocol& component, std::int64_t startIndex, std::string_view searchString,
                      FormAccessType formAccessType, FieldAccessPath fieldAccessPath, const Form& form,
                      const std::optional<LookUpAPIConfiguration>& assistant);

  /// A page of an integration field filtered by `searchCriteria`, sent as "searchkey" = the JSON
  /// list of {"labelName", "value"} (left out for no criteria). No search text.
  static ChoicesV2APIService integration(const std::optional<std::string>& recordId,
                                         const std::optional<std::string>& viewLinkName,
                                         const ComponentProtocol& component, std::int64_t startIndex,
                                         FormAccessType formAccessType, FieldAccessPath fieldAccessPath,
                                         const std::vector<IntegrationSearchCriteria>& searchCriteria);

  /// An advanced-lookup search: the plain page's parameters (no search text), then
  /// "advanced_lookup_search" = "true" and "searchkey" = {"criteria": [...]}
  /// (`ParameterBuilder::searchCriteriaAdvancedLookup`), sent for an empty list too. The reply's
  /// options are read through the display fields.
  static ChoicesV2APIService advancedSearch(const std::optional<std::string>& recordId,
                                            const std::optional<std::string>& viewLinkName,
                                            const ComponentProtocol& component, std::int64_t startIndex,
                                            const std::vector<IntegrationSearchCriteria>& searchCriteria,
                                            std::vector<AdvancedLookupDisplayField> displayCriteria,
                                            FormAccessType formAccessType, FieldAccessPath fieldAccessPath,
                                            const Form& form, const std::optional<LookUpAPIConfiguration>& assistant);

  /// Sends the request on a transport of its own and reads the reply on the promise library's
  /// default queue (`readReply`).
  Promise<std::vector<Choice>> execute() const;

  /// The choices of a reply object (see the class), for `displayCriterias` when given.
  static std::vector<Choice> readReply(const JSON& reply,
                                       const std::optional<std::vector<AdvancedLookupDisplayField>>& displayCriterias);
  /// Each option with an "id" as a choice whose text joins the display columns' values (texts, a
  /// number as its text; a value of any other kind adds nothing).
  static std::vector<Choice> combineLookupFieldVallues(const std::vector<JSONDictionary>& jsonDictArray,
                                                       const std::vector<AdvancedLookupDisplayField>& displayCriterias);
  /// Each option with an "id" and a "text" as a choice.
  static std::vector<Choice> lookupChoiceParser(const std::vector<JSONDictionary>& jsonDictArray);

  Request customUrlRequest;
  FieldAccessPath fieldAccessPath;
  /// Set by the advanced-lookup search only.
  std::optional<std::vector<AdvancedLookupDisplayField>> displayCriterias;

 private:
  ChoicesV2APIService(const std::optional<std::string>& recordId, const std::optional<std::string>& viewLinkName,
                      const ComponentProtocol& component, std::int64_t startIndex, std::string_view searchString,
                      FormAccessType formAccessType, FieldAccessPath fieldAccessPath);
};

}  // namespace omcore
