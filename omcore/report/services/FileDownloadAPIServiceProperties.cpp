/*
 * Maps the two download types to their texts and back; both functions must use the same spelling,
 * case included, or a type would not survive the round trip.
 */
#include "omcore/report/services/FileDownloadAPIServiceProperties.h"

namespace omcore {

std::string_view rawValue(FileDownloadAPIServiceProperties::DownloadType type) noexcept {
  return type == FileDownloadAPIServiceProperties::DownloadType::image ? "image" : "templateImage";
}

std::optional<FileDownloadAPIServiceProperties::DownloadType> downloadTypeFromRawValue(std::string_view text) noexcept {
  if (text == "image") return FileDownloadAPIServiceProperties::DownloadType::image;
  if (text == "templateImage") return FileDownloadAPIServiceProperties::DownloadType::templateImage;
  return std::nullopt;
}

}  // namespace omcore
