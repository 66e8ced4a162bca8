/*
 * Puts together the query and the body of a form-script request and sends a finished one. The
 * query follows the mode the form was opened in, while the body follows the record id and the
 * form's values. Neither builder sends anything: sending is a separate step that ends in a promise
 * of the raw reply bytes.
 */
#include "omcore/workflow/internal/ScriptRequests.h"

#include <nlohmann/json.hpp>

#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/form/request/LookupParameterBuilder.h"
#include "omcore/form/request/ParameterBuilder.h"

namespace omcore::detail {

Parameters scriptAccessParameters(FormAccessType type, const std::string& recordLinkID,
                                  const std::string& reportLinkName,
                                  const std::optional<LookUpAPIConfiguration>& lookupAssistant, bool isSorla) {
  Parameters parameters;
  parameters.set(std::string(FormAPIParameterKeys::formAccessType), std::to_string(rawValue(type)));
  switch (type) {
    case FormAccessType::viewAddForm:
    case FormAccessType::bulkEditForm:
    case FormAccessType::editForm:
      parameters.set(std::string(FormAPIParameterKeys::idRequired), "true");
      parameters.set(std::string(FormAPIParameterKeys::viewLinkName), reportLinkName);
      // Bulk edit shares the two keys above but names no single record, so the id goes out for the
      // edit mode alone.
      if (type == FormAccessType::editForm) parameters.set(std::string(FormAPIParameterKeys::ID), recordLinkID);
      break;
    case FormAccessType::lookupForm:
      if (lookupAssistant) parameters.appendParameters(LookupParameterBuilder::getParameters(*lookupAssistant, isSorla));
      break;
    case FormAccessType::liveForm:
    case FormAccessType::unknownForm:
      break;
  }
  return parameters;
}

JSON scriptBody(const std::optional<std::string>& recordLinkID, const Form& form) {
  ParameterBuilder builder;
  // An absent id and an empty one count as the same case: the builder keeps its own default.
  if (recordLinkID && !recordLinkID->empty()) builder.recordLinkId = *recordLinkID;
  builder.form = form;
  builder.shouldIncludeFormulaFields = true;
  return builder.constructSorlaJSON();
}

Promise<Data> sendScriptRequest(const Request& request) {
  // The reader hands the body on without looking at the HTTP response, so a status code has to be
  // judged elsewhere.
  return RequestService<Data>{
      .request = request,
      .reader = ReplyReader<Data>::response([](const Data& body, const HTTPURLResponse&) { return body; }),
  }.execute();
}

}  // namespace omcore::detail
