#include "omcore/report/model/ReportHierarchy.h"

#include <nlohmann/json.hpp>

#include "omcore/platform/Error.h"

namespace omcore {

ReportHierarchy::ReportHierarchy(std::shared_ptr<const ComponentProtocol> parentReport, Record parentRecord)
    : parentReport_(std::move(parentReport)), parentRecord_(std::move(parentRecord)) {
  if (!parentReport_) throw Error(UsageError{"a report hierarchy needs its parent report"});
}

std::optional<JSON> ReportHierarchy::linkedViewModel() const {
  if (childReports.empty()) return std::nullopt;
  JSON model = JSON::object();
  const auto count = childReports.size();
  model["linklevelcount"] = count;
  for (std::size_t position = 0; position < count; ++position) {
    const auto& level = childReports[position];
    const auto& column = level.column;
    if (!column.linkedView) continue;
    const auto number = position + 1;
    const std::string appLinkName =
        column.parentApplication ? column.parentApplication->appLinkName() : parentReport_->appLinkName();
    if (number == 1) {
      model["basefieldlinkname"] = column.linkName;
    } else {
      model["linkingfieldlinkname_level_" + std::to_string(position)] = column.linkName;
    }
    if (number == count) {
      model["destapplinkname"] = appLinkName;
      model["destviewlinkname"] = *column.linkedView;
      model["destrecordid"] = level.linkedRecordID;
    } else {
      const auto suffix = std::to_string(number);
      model["applinkname_level_" + suffix] = appLinkName;
      model["viewlinkname_level_" + suffix] = *column.linkedView;
      model["linkedrecordid_level_" + suffix] = level.linkedRecordID;
    }
  }
  return model;
}

}  // namespace omcore
