#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/core/Environment.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/report/model/Column.h"
#include "omcore/report/model/Record.h"

namespace omcore {

/// One level of a related-report road: the record whose column was followed, and the column.
struct OMCORE_API ChildReportInfo {
  ChildReportInfo(std::string linkedRecordID, Column column);
  std::string linkedRecordID;
  Column column;
};

/// The road from a parent report and record to a related report, one level per column followed.
/// The host builds it; the library only reads it.
struct OMCORE_API ReportHierarchy {
  /// Throws `UsageError` for a null parent report.
  ReportHierarchy(std::shared_ptr<const ComponentProtocol> parentReport, Record parentRecord);

  const std::shared_ptr<const ComponentProtocol>& parentReport() const noexcept { return parentReport_; }
  const Record& parentRecord() const noexcept { return parentRecord_; }
  /// Level 1 first.
  std::vector<ChildReportInfo> childReports;

  /// The road as the "linkedviewinfo" parameter's object: absent without levels; else
  /// "linklevelcount" (an integer) and, per level whose column has a linked view, the keys of the
  /// level ("basefieldlinkname" / "linkingfieldlinkname_level_N", then the "..._level_N" triple or,
  /// for the last level, the "dest..." triple). A level without a linked view writes nothing but is
  /// counted.
  std::optional<JSON> linkedViewModel() const;

 private:
  std::shared_ptr<const ComponentProtocol> parentReport_;
  Record parentRecord_;
};

/// The component of a related report, made by the host with its fields; always a report, never
/// notifying.
struct OMCORE_API ChildReportParamenters final : ComponentProtocol {
  ChildReportParamenters(std::string workSpaceName, std::string appLinkName, std::string linkName,
                         std::string displayName, std::string linkedRecordId, std::string baseFormFieldLinkName,
                         std::optional<std::string> subViewCompId = std::nullopt,
                         std::optional<EnvironmentInfo> environmentInfo = std::nullopt);

  std::optional<ComponentOpenUrlInfo> openUrlInfo_;
  std::optional<std::string> appDisplayname_;

  std::string workSpaceName() const override;
  std::string appLinkName() const override;
  std::string linkName() const override;
  std::optional<std::string> appDisplayname() const override;
  std::string displayName() const override;
  bool notificationEnabled() const override { return false; }
  ComponentType type() const override { return ComponentType::report; }
  std::optional<ComponentOpenUrlInfo> openUrlInfo() const override;
  std::optional<EnvironmentInfo> environmentInfo() const override;

  void setLinkName(std::string linkName);
  void setDisplayName(std::string displayName);

 private:
  std::string workSpaceName_;
  std::string appLinkName_;
  std::string linkName_;
  std::string displayName_;

 public:
  const std::string linkedRecordId;
  const std::string baseFormFieldLinkName;
  const std::optional<std::string> subViewCompId;

 private:
  std::optional<EnvironmentInfo> environmentInfo_;
};

}  // namespace omcore
