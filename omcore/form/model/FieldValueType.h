#pragma once

#include <optional>
#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// The kind of a stored field value. Stored forms (snapshots, drafts) write it as its raw text.
enum class FieldValueType { text, singleSelectChoice, multiSelectChoice, media, image, decision, crm, ar };

/// "text", "singleSelectChoice", "multiSelectChoice", "media", "image", "decision", "crm", "ar".
OMCORE_API std::string_view rawValue(FieldValueType type) noexcept;
/// The kind whose raw text is exactly `rawValue` (case-sensitive); nothing for any other text.
OMCORE_API std::optional<FieldValueType> fieldValueTypeFromRawValue(std::string_view rawValue) noexcept;

}  // namespace omcore
