#pragma once

#include <optional>
#include <string>

#include "omcore/form/model/Form.h"
#include "omcore/form/model/LookUpAPIConfiguration.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The context of one script run over a form, handed from the form façade to the AI runs and on
/// to the field's on-user-input run: the form it works on, the host's tag that the delegate calls
/// hand back, and what an edit form, a form opened from a report and a form opened from a lookup
/// need to send a script.
struct OMCORE_API SorlaProperties {
  Form form;
  std::optional<std::string> tagId;
  std::optional<std::string> recordLinkID;
  std::optional<std::string> viewLinkName;
  std::optional<LookUpAPIConfiguration> lookupAssistant;

  explicit SorlaProperties(Form form, std::optional<std::string> tagId = std::nullopt,
                           std::optional<std::string> recordLinkId = std::nullopt,
                           std::optional<std::string> viewLinkName = std::nullopt,
                           std::optional<LookUpAPIConfiguration> lookupAssistant = std::nullopt);
};

}  // namespace omcore
