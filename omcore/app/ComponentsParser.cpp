#include "omcore/app/ComponentsParser.h"

#include <nlohmann/json.hpp>

#include "omcore/app/ReplyValues.h"
#include "omcore/app/SectionListError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

/// One entry; nothing when it has no number "type".
std::optional<Component> component(const JSON& entry, const std::shared_ptr<const ApplicationProtocol>& application,
                                   const std::string& componentLinkName) {
  const auto code = detail::integerMember(entry, "type");
  if (!code) return std::nullopt;
  const auto viewCode = detail::integerMember(entry, "report_type");
  return Component(application, componentLinkName,
                   detail::textMember(entry, "display_name").value_or(componentLinkName),
                   componentTypeFromComponentTypeValue(*code, viewCode), /*notificationEnabled=*/false, ThemeColor::one,
                   std::nullopt, detail::textMember(entry, "add_record_title"),
                   detail::textMember(entry, "edit_record_title"));
}

}  // namespace

std::vector<Component> ComponentsParser::parse() const {
  const JSON& reply = jsonDict.jsonDict();
  const JSON* entries = detail::objectMember(reply, "components");
  if (!detail::hasSuccessCode(reply) || entries == nullptr) {
    if (auto error = detail::textMember(reply, "error")) throw Error(SectionListError::errorMessage(*error));
    throw Error(ParsingError::valueNotFound("components"));
  }
  if (!application) throw Error(ParsingError::valueNotFound("application"));
  std::vector<Component> result;
  result.reserve(componentLinkNames.size());
  for (const std::string& name : componentLinkNames) {
    const JSON* entry = detail::objectMember(*entries, name);
    if (entry == nullptr) continue;
    if (auto read = component(*entry, application, name)) result.push_back(std::move(*read));
  }
  return result;
}

}  // namespace omcore
