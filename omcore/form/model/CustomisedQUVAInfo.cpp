/*
 * Builds the map from AI models to the fields they fill in one walk over the input field's model
 * map. One entry of the wrong shape discards the whole result, so a caller never gets a partly
 * filled one.
 */
#include "omcore/form/model/CustomisedQUVAInfo.h"

#include <nlohmann/json.hpp>

#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/SubFormField.h"

namespace omcore {

std::optional<CustomisedQUVAInfo> CustomisedQUVAInfo::make(const Field& quvaInputField,
                                                           const SubFormField* subformField) {
  const auto* input = quvaInputField.typeCast<QuvaInputable>();
  if (input == nullptr || !quvaInputField->isConnectedToQuva() || !input->customOCRmodelsDict) return std::nullopt;
  CustomisedQUVAInfo info;
  info.dependentFieldAccessPath = FieldAccessPath::field(quvaInputField->linkName());
  for (const auto& [model, names] : input->customOCRmodelsDict->jsonDict().items()) {
    if (!names.is_array()) return std::nullopt;
    std::vector<std::string> linkNames;
    for (const JSON& name : names) {
      if (!name.is_string()) return std::nullopt;
      linkNames.push_back(name.get<std::string>());
    }
    for (const std::string& name : linkNames) {
      // Only this set carries the subform prefix: "total" in subform "Items" becomes "Items.total"
      // here but stays "total" in quvaInfoDict, which takes the list afterwards by move.
      info.ocrFields.insert(subformField != nullptr ? subformField->linkName() + "." + name : name);
    }
    info.modelsID.push_back(model);
    info.quvaInfoDict[model] = std::move(linkNames);
  }
  return info;
}

}  // namespace omcore
