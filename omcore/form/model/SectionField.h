#pragma once

#include <string>
#include <vector>

#include "omcore/form/model/Field.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// A section of the form's layout: the one kind that groups other fields.
class OMCORE_API SectionField final : public FieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::section;

  SectionField() = default;
  SectionField(FieldBase base, std::vector<std::string> fieldsInSection, bool isFieldEnabled);

  /// The link names of the section's fields, as the parser lists them.
  const std::vector<std::string>& fieldsInSection() const noexcept { return fieldsInSection_; }
  bool isFieldEnabled() const noexcept { return isFieldEnabled_; }

 private:
  std::vector<std::string> fieldsInSection_;
  bool isFieldEnabled_ = false;
};

}  // namespace omcore
