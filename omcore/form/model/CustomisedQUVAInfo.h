#pragma once

#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "omcore/form/model/Field.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/platform/Export.h"

namespace omcore {

class SubFormField;

/// What an AI input field (an image or file-upload field whose content AI models read) feeds: its
/// models and the fields each model fills.
struct OMCORE_API CustomisedQUVAInfo {
  /// The input field's path: always the plain `field` case of its link name, also for a field
  /// inside a subform.
  FieldAccessPath dependentFieldAccessPath = FieldAccessPath::field("");
  /// Model identifier to the link names of the fields that model fills.
  std::unordered_map<std::string, std::vector<std::string>> quvaInfoDict;
  /// The model identifiers in the order the field's definition lists them.
  std::vector<std::string> modelsID;
  /// Every link name the models fill; for an input field inside a subform each is written with the
  /// subform's link name and "." in front.
  std::set<std::string> ocrFields;

  /// The description of an image or file-upload field (`QuvaInputable`); `subformField` is the
  /// subform holding it, or null for a main-form field. Nothing when the field is no AI input field,
  /// is not connected to the AI, or its model map ("custom_ocr_models") is absent or is not an
  /// object of lists of texts.
  static std::optional<CustomisedQUVAInfo> make(const Field& quvaInputField, const SubFormField* subformField);

  friend bool operator==(const CustomisedQUVAInfo&, const CustomisedQUVAInfo&) = default;
};

}  // namespace omcore
