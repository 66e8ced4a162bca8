/*
 * Builds a section by moving the common field data and the link names into place.
 */
#include "omcore/form/model/SectionField.h"

#include <utility>

namespace omcore {

SectionField::SectionField(FieldBase base, std::vector<std::string> fieldsInSection, bool isFieldEnabled)
    : FieldProtocol(std::move(base)), fieldsInSection_(std::move(fieldsInSection)), isFieldEnabled_(isFieldEnabled) {}

}  // namespace omcore
