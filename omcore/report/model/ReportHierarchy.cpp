/*
 * Flattens a chain of followed columns into one JSON object and implements the component that
 * stands for a related report. The object is built in a single pass over the levels, where a
 * level's position decides its keys: the first names the base field, the last the destination, and
 * those between get numbered keys. Nothing is cached, so a later change to the levels shows in the
 * next call.
 */
#include "omcore/report/model/ReportHierarchy.h"

#include <nlohmann/json.hpp>

#include "omcore/platform/Error.h"

namespace omcore {

ChildReportInfo::ChildReportInfo(std::string linkedRecordID, Column column)
    : linkedRecordID(std::move(linkedRecordID)), column(std::move(column)) {}

ReportHierarchy::ReportHierarchy(std::shared_ptr<const ComponentProtocol> parentReport, Record parentRecord)
    : parentReport_(std::move(parentReport)), parentRecord_(std::move(parentRecord)) {
  // Tests the member, not the parameter of similar name, which has already been moved from and is
  // null by now.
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
    // The count is already written, so a skipped level still shows in it. If the last level is
    // skipped, the object has no "dest..." keys at all.
    if (!column.linkedView) continue;
    const auto number = position + 1;
    // The fallback is the parent report's application, not that of the level before: after a level
    // in "otherapp", a level without its own application goes back to the parent's.
    const std::string appLinkName =
        column.parentApplication ? column.parentApplication->appLinkName() : parentReport_->appLinkName();
    if (number == 1) {
      model["basefieldlinkname"] = column.linkName;
    } else {
      // Uses position, which is one less than the level's number: the column of level 2 is stored
      // as "linkingfieldlinkname_level_1".
      model["linkingfieldlinkname_level_" + std::to_string(position)] = column.linkName;
    }
    // Not an alternative to the first-level case above: a single level is both first and last and
    // writes the base field as well as the destination.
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

// Leaves openUrlInfo_ and appDisplayname_ empty; they are public, so the host can assign them
// afterwards.
ChildReportParamenters::ChildReportParamenters(std::string workSpaceName, std::string appLinkName, std::string linkName,
                                               std::string displayName, std::string linkedRecordId,
                                               std::string baseFormFieldLinkName,
                                               std::optional<std::string> subViewCompId,
                                               std::optional<EnvironmentInfo> environmentInfo)
    : workSpaceName_(std::move(workSpaceName)),
      appLinkName_(std::move(appLinkName)),
      linkName_(std::move(linkName)),
      displayName_(std::move(displayName)),
      linkedRecordId(std::move(linkedRecordId)),
      baseFormFieldLinkName(std::move(baseFormFieldLinkName)),
      subViewCompId(std::move(subViewCompId)),
      environmentInfo_(std::move(environmentInfo)) {}

std::string ChildReportParamenters::workSpaceName() const { return workSpaceName_; }
std::string ChildReportParamenters::appLinkName() const { return appLinkName_; }
std::string ChildReportParamenters::linkName() const { return linkName_; }
std::optional<std::string> ChildReportParamenters::appDisplayname() const { return appDisplayname_; }
std::string ChildReportParamenters::displayName() const { return displayName_; }
std::optional<ComponentOpenUrlInfo> ChildReportParamenters::openUrlInfo() const { return openUrlInfo_; }
std::optional<EnvironmentInfo> ChildReportParamenters::environmentInfo() const { return environmentInfo_; }

void ChildReportParamenters::setLinkName(std::string linkName) { linkName_ = std::move(linkName); }
void ChildReportParamenters::setDisplayName(std::string displayName) { displayName_ = std::move(displayName); }

}  // namespace omcore
