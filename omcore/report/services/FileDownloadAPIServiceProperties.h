#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "omcore/app/Component.h"
#include "omcore/platform/Export.h"
#include "omcore/report/model/Layout.h"

namespace omcore {

struct ReportHierarchy;

/// Where a file of a report record sits: what a download request for it needs.
///
/// A record holds its values, a file value holds these properties, and these hold the related
/// report road, which holds its parent record: the road is kept in an immutable shared box, so
/// the value types stay plain values (copies share the box; nothing changes it).
struct OMCORE_API FileDownloadAPIServiceProperties {
  enum class DownloadType { image, templateImage };

  std::shared_ptr<const ComponentProtocol> component;
  std::string recordID;
  std::string fieldLinkName;
  std::optional<DownloadType> downloadType;
  std::optional<std::string> relatedBlockReportID;
  /// Set when the report is a related report reached from a parent record.
  std::shared_ptr<const ReportHierarchy> hierarchy;
  /// Further query parameters, sent in the map's order.
  std::map<std::string, std::string> supplementaryParameters;
  std::optional<std::string> baseRecordID;
  std::optional<DataBlock> datablock;
};

/// "image", "templateImage".
OMCORE_API std::string_view rawValue(FileDownloadAPIServiceProperties::DownloadType type) noexcept;
/// Nothing for any other text.
OMCORE_API std::optional<FileDownloadAPIServiceProperties::DownloadType> downloadTypeFromRawValue(
    std::string_view text) noexcept;

}  // namespace omcore
