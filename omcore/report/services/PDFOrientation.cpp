/*
 * Turns a page orientation into its raw text and back; rawValue answers "portrait" for every value
 * but landscape, while the reverse lookup guesses nothing.
 */
#include "omcore/report/services/PDFOrientation.h"

namespace omcore {

std::string_view rawValue(PDFOrientation orientation) noexcept {
  return orientation == PDFOrientation::landscape ? "landscape" : "portrait";
}

std::optional<PDFOrientation> pdfOrientationFromRawValue(std::string_view rawValue) noexcept {
  if (rawValue == "landscape") return PDFOrientation::landscape;
  if (rawValue == "portrait") return PDFOrientation::portrait;
  return std::nullopt;
}

}  // namespace omcore
