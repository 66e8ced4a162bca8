/*
 * Calls the server function behind a page button and reads what it answered. make() settles the
 * argument text and the request up front; an argument that cannot be written is remembered there
 * and surfaces only in execute(), as a rejected promise. A successful reply goes to the
 * ExecuteFuctionResult constructor, which also needs the component, because a follow-up URL is
 * parsed against that component's application.
 */
#include "omcore/page/services/PageFunctionAPIService.h"

#include <utility>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/page/OpenUrlParser.h"
#include "omcore/page/services/PageServices.h"

namespace omcore {

namespace {

/// Whether a name or a value of the page's query would reshape the argument text "{n:v,...}": a
/// "," starts another argument and a brace ends or opens the list anywhere; a ":" only in a name,
/// where it would end the name early. In a value it is the value's own ("10:30", "https://x/y"),
/// since a value runs to the next ",".
bool shapesArguments(std::string_view name, std::string_view value) {
  return name.find_first_of(",:{}") != std::string_view::npos || value.find_first_of(",{}") != std::string_view::npos;
}

/// The first text of an array of texts; nothing when the value is no such array.
std::optional<std::string> firstOfTexts(const JSONDictionary& entry, std::string_view key) {
  auto texts = entry.array<std::string>(key);
  if (!texts) return std::nullopt;
  // An empty array counts as present with an empty text, so the header that comes with it is still
  // taken.
  return texts->empty() ? std::string() : texts->front();
}

}  // namespace

std::string_view rawValue(ExecuteFuctionResult::Type type) noexcept {
  switch (type) {
    case ExecuteFuctionResult::Type::error: return "error";
    case ExecuteFuctionResult::Type::success: return "success";
    case ExecuteFuctionResult::Type::info: return "info";
    case ExecuteFuctionResult::Type::none: return "none";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "none";
}

// The texts are filled first because the type at the end is derived from them.
ExecuteFuctionResult::ExecuteFuctionResult(const JSONDictionary& jsonDict, const ComponentProtocol& component) {
  infoMessage = jsonDict.textAcceptingNumberOrBoolean("infoMsg").value_or("");
  // Only the success text is URL-decoded: "Saved%20successfully" becomes "Saved successfully",
  // while the info and error texts keep their escapes.
  successMessage = OMLKit::urlDecoded(jsonDict.textAcceptingNumberOrBoolean("successMsg").value_or(""));
  errorMessage = jsonDict.textAcceptingNumberOrBoolean("errorMsg").value_or("");

  if (auto results = jsonDict.array<JSONDictionary>("result"); results && !results->empty()) {
    const JSONDictionary& entry = results->front();
    const auto url = entry.text("urlString");
    const auto window = entry.text("windowType");
    // When one of these conditions fails there is just no task; the info value and header below
    // are still read from the same entry.
    if (entry.text("FUNCTION_NAME") == "openUrl" && url && window) {
      const Application application = component.application();
      OpenUrlParser parser(OpenUrlParser::WithWindowType{
          .urlString = *url,
          .windowType = WindowType(*window, entry.text("windowSpecificArgument")),
          .application = std::make_shared<Application>(application),
          .target = Target::Mintara,
          .defaultWindowtype = std::nullopt,
          .isToRetainQuery = false,
          .environmentInfo = std::nullopt,
      });
      openUrlTask = parser.parse();
    }
    const auto value = firstOfTexts(entry, "infoValue");
    const auto header = entry.text("headerMsg");
    // Both or neither: a header without an info value is dropped, and so cannot turn the type into
    // info.
    if (value && header) {
      infoValue = *value;
      headerMessage = *header;
    }
  }

  // The order is the precedence. A reply with both an error and a success text is an error, though
  // successMessage stays filled.
  if (!errorMessage.empty()) {
    type = Type::error;
  } else if (!successMessage.empty()) {
    type = Type::success;
  } else if (!infoValue.empty() || !headerMessage.empty()) {
    type = Type::info;
  } else {
    type = Type::none;
  }
}

PageFunctionAPIService::PageFunctionAPIService(Request request, std::shared_ptr<const ComponentProtocol> component_,
                                               std::optional<Error> argumentError)
    : customUrlRequest(std::move(request)), component(std::move(component_)), argumentError_(std::move(argumentError)) {}

std::optional<PageFunctionAPIService> PageFunctionAPIService::make(std::shared_ptr<const ComponentProtocol> component,
                                                                   const OMLKit::PageActionProperties& action) {
  if (!component) return std::nullopt;
  const auto elementId = action.elementId();
  if (!elementId) return std::nullopt;

  std::optional<Error> argumentError;
  std::string arguments;
  // The action's own text is taken unchecked and unchanged; the check on names and values applies
  // only to arguments built from the query.
  if (auto given = action.argumentText()) {
    arguments = std::move(*given);
  } else {
    // Without a field list or a page query the result is "{}". With the list "a,b,c" and a query
    // holding a=1 and c=3 it is "{a:1,,c:3}": the comma for "b" keeps the later arguments in their
    // positions.
    arguments = "{";
    const auto fields = action.fieldList();
    const auto info = component->openUrlInfo();
    if (fields && info && info->queryString) {
      const auto query = QueryConstructor::paramDict(*info->queryString);
      std::size_t start = 0;
      bool first = true;
      // The "<=" lets a trailing comma yield one last empty name, so "a," with a=1 gives "{a:1,}".
      // After the last name start is size + 1, which ends the loop.
      while (start <= fields->size()) {
        std::size_t end = fields->find(',', start);
        if (end == std::string::npos) end = fields->size();
        // Names are not trimmed: a space after a comma in the list becomes part of the name looked
        // up.
        const std::string name = fields->substr(start, end - start);
        if (!first) arguments += ',';
        first = false;
        if (auto found = query.find(name); found != query.end()) {
          // A link decides the page's query: it must not add or change the function's arguments.
          if (shapesArguments(found->first, found->second)) {
            // The loop goes on, but nothing clears the error afterwards, so one bad pair is enough
            // to stop the request.
            argumentError = Error(CommonError::requestError(RequestError::invalidRequest));
          }
          arguments += name;
          arguments += ':';
          arguments += found->second;
        }
        start = end + 1;
      }
    }
    arguments += '}';
  }

  Parameters parameters;
  parameters.set("args", std::move(arguments));
  parameters.set("elementId", *elementId);
  // The key is left out when the action has no configuration, which differs from sending an empty
  // one.
  if (auto config = action.configuration()) parameters.set("config", std::move(*config));
  Request request(Request::WithPathAndBody{
      .path = URLPathConstants::pageFunction(component->workSpaceName(), component->appLinkName(),
                                             component->linkName()),
      .parameters = std::move(parameters),
      .httpMethod = HTTPMethod::post,
      .environmentInfo = component->environmentInfo(),
  });
  // The component is moved only here, after the request has read its names and environment from
  // it.
  return PageFunctionAPIService(std::move(request), std::move(component), std::move(argumentError));
}

Promise<ExecuteFuctionResult> PageFunctionAPIService::execute() const {
  // Rejects before any request is made, and does so again on each further call, since the stored
  // error stays.
  if (argumentError_) return Promise<ExecuteFuctionResult>::rejected(*argumentError_);
  return detail::RequestService<ExecuteFuctionResult>{
      .request = customUrlRequest,
      // A page the platform does not have answers its error object, which would read as a
      // function that answered nothing.
      .reader = detail::ReplyReader<ExecuteFuctionResult>::successful(
          detail::ReplyReader<ExecuteFuctionResult>::jsonObject([component = component](const JSON& reply) {
            // The lambda holds its own shared pointer, so the component is still alive when the
            // reply arrives, even if the service is gone by then.
            return ExecuteFuctionResult(JSONDictionary(reply), *component);
          })),
  }.execute();
}

}  // namespace omcore
