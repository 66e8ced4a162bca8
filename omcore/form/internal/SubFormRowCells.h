#pragma once

// Reading the cells of a subform row: the request bodies and the draft content read them the same
// way.

#include <string>
#include <variant>

#include "omcore/form/model/Field.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/FieldValue.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/platform/JSON.h"

namespace omcore::detail {

/// The row's cell at `path`; null when the row holds none.
inline const FieldValue* rowCell(const SubFormEntry& row, const FieldAccessPath& path) {
  const auto found = row.entry.find(path);
  return found == row.entry.end() ? nullptr : &found->second;
}

/// The text of a text cell; null for another cell or none.
inline const std::string* cellText(const FieldValue* cell) {
  if (cell == nullptr) return nullptr;
  const auto* text = std::get_if<TextFieldValue>(cell);
  return text ? &text->value() : nullptr;
}

/// A name or address column's cell in the row as an object: every part under its link name, its
/// text or its chosen option's display text ("" without a cell or a choice), and an address's
/// coordinates under their link names when the row holds both as texts.
JSON compositeCellParts(const Field& column, const std::string& subFormLinkName, const SubFormEntry& row);

}  // namespace omcore::detail
