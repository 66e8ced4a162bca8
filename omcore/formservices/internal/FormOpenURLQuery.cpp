/*
 * Splits a component's open-URL query into what goes on to the server and what overrides the
 * parsed form. readFormOpenURLQuery first drops the names a form request sets itself, then reads
 * the overrides from the parameters that remain. Those overrides are not removed, so they stay
 * among the parameters as well. Without a query the defaults stand: no parameters, no overrides
 * and focus on the first field.
 */
#include "omcore/formservices/internal/FormOpenURLQuery.h"

#include <array>
#include <optional>
#include <string>

#include "omcore/app/FormAPIQueryKeys.h"
#include "omcore/app/FormQueryParserUtil.h"
#include "omcore/page/services/MarkupKit.h"
#include "omcore/platform/PercentEncoding.h"

namespace omcore::detail {
namespace {

// Changes only A to Z, whatever the locale; the bytes of other UTF-8 characters pass through
// unchanged.
std::string asciiLowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

/// The value of the last item of that name; an item without a value counts as none.
std::optional<std::string> openURLValue(const Parameters& parameters, std::string_view name) {
  const auto found = parameters.queryParamsDict().find(std::string(name));
  if (found == parameters.queryParamsDict().end()) return std::nullopt;
  return found->second.value;
}

std::string buttonText(const Parameters& parameters, std::string_view name) {
  const auto value = openURLValue(parameters, name);
  if (!value) return {};
  // Text that fails this decode, such as "100%", gives an empty label here, whereas the success
  // message keeps it as read.
  const auto decoded = removingPercentEncoding(*value);
  return decoded ? OMLKit::urlDecoded(*decoded) : std::string();
}

}  // namespace

bool isFormRequestOwnParameter(std::string_view name) {
  // Entries must be lower case, since the name is lowered before comparing: "recLinkID" is tested
  // as "reclinkid".
  static constexpr std::array<std::string_view, 6> own = {"formaccesstype", "id_required", "id",
                                                          "isoffline",      "viewlinkname", "reclinkid"};
  const std::string lowered = asciiLowered(name);
  for (std::string_view word : own) {
    if (lowered == word) return true;
  }
  return false;
}

FormOpenURLQuery readFormOpenURLQuery(const ComponentProtocol& component) {
  FormOpenURLQuery query;
  const auto info = component.openUrlInfo();
  if (!info || !info->encodedQueryString || info->encodedQueryString->empty()) return query;
  const Parameters read = FormQueryParserUtil::fetchQueryStringParameters(*info->encodedQueryString);
  for (const URLQueryItem& item : read.queryItems()) {
    if (!isFormRequestOwnParameter(item.name)) query.parameters.set(item.name, item.value);
  }
  if (const auto message = openURLValue(query.parameters, FormAPIQueryKeys::successMessage)) {
    // A message that does not decode a second time ("100%" done) is shown as the link gave it.
    query.adapter.successMessage = removingPercentEncoding(*message).value_or(*message);
  }
  query.adapter.submitValue = buttonText(query.parameters, FormAPIQueryKeys::submitValue);
  query.adapter.resetValue = buttonText(query.parameters, FormAPIQueryKeys::resetValue);
  if (const auto focus = openURLValue(query.parameters, "om_Focus")) {
    // Any other value, such as "0", leaves the focus on.
    const std::string lowered = asciiLowered(*focus);
    if (lowered == "false" || lowered == "no") query.shouldFocusFirstField = false;
  }
  return query;
}

}  // namespace omcore::detail
