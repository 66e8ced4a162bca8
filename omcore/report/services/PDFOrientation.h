#pragma once

#include <optional>
#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// The page orientation of a PDF export: "landscape" or "portrait".
enum class PDFOrientation { landscape, portrait };

OMCORE_API std::string_view rawValue(PDFOrientation orientation) noexcept;
/// Exactly "landscape" and "portrait" (case-sensitive); nothing for any other text.
OMCORE_API std::optional<PDFOrientation> pdfOrientationFromRawValue(std::string_view rawValue) noexcept;

}  // namespace omcore
