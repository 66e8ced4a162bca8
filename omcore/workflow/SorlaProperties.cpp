/*
 * Keeps the context of one script run by moving each by-value argument into its member; inside the
 * initializers form means the parameter, and recordLinkId fills recordLinkID.
 */
#include "omcore/workflow/SorlaProperties.h"

#include <utility>

namespace omcore {

SorlaProperties::SorlaProperties(Form form, std::optional<std::string> tagId, std::optional<std::string> recordLinkId,
                                 std::optional<std::string> viewLinkName,
                                 std::optional<LookUpAPIConfiguration> lookupAssistant)
    : form(std::move(form)),
      tagId(std::move(tagId)),
      recordLinkID(std::move(recordLinkId)),
      viewLinkName(std::move(viewLinkName)),
      lookupAssistant(std::move(lookupAssistant)) {}

}  // namespace omcore
