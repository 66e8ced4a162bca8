/*
 * Turns a components reply into a list by walking the requested link names and looking each one
 * up, so the request and not the reply sets the order. The reply is checked as a whole first, and
 * a failure there throws. After that, a bad entry only drops itself.
 */
#include "omcore/app/ComponentsParser.h"

#include "omcore/app/internal/AppReply.h"
#include "omcore/app/SectionListError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

/// One entry; nothing when it has no number "type".
std::optional<Component> component(const JSONDictionary& entry,
                                   const std::shared_ptr<const ApplicationProtocol>& application,
                                   const std::string& componentLinkName) {
  const auto code = entry.integralNumber("type");
  if (!code) return std::nullopt;
  const auto viewCode = entry.integralNumber("report_type");
  // The view code goes along even when absent, and the link name stands in for a missing display
  // name.
  return Component(application, componentLinkName, entry.text("display_name").value_or(componentLinkName),
                   componentTypeFromComponentTypeValue(*code, viewCode), /*notificationEnabled=*/false, ThemeColor::one,
                   std::nullopt, entry.text("add_record_title"), entry.text("edit_record_title"));
}

}  // namespace

std::vector<Component> ComponentsParser::parse() const {
  const JSONDictionary& reply = jsonDict;
  const auto entries = reply.object("components");
  if (!detail::hasSuccessCode(reply) || !entries) {
    // The server's own text wins even with code 3000, as long as "components" is not an object.
    if (auto error = reply.text("error")) throw Error(SectionListError::errorMessage(*error));
    throw Error(ParsingError::valueNotFound("components"));
  }
  if (!application) throw Error(ParsingError::valueNotFound("application"));
  std::vector<Component> result;
  // One slot per name is the upper limit, since skipped names add nothing.
  result.reserve(componentLinkNames.size());
  for (const std::string& name : componentLinkNames) {
    const auto entry = entries->object(name);
    if (!entry) continue;
    if (auto read = component(*entry, application, name)) result.push_back(std::move(*read));
  }
  return result;
}

}  // namespace omcore
