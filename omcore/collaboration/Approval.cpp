/*
 * Turns the JSON of an approval list into an Approval, and maps approval states to and from the
 * server's numbers and words. ApprovalParser::parse drives the reading: it takes the forms and the
 * load-more flag, then walks each group under "data" through approvalTasksFrom, which hands each
 * task object to approvalTaskFrom, which in turn builds the record values. All tasks land in one
 * flat vector, in the order they are met, each carrying the day and submitted date of the groups
 * it came from. Errors are thrown from any depth and end the whole parse, so no partly read page
 * gets out.
 */
#include "omcore/collaboration/Approval.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "omcore/collaboration/internal/ApprovalReading.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {

ApprovalStatus approvalStatusFromStatus(std::int64_t status) noexcept {
  switch (status) {
    case 1: return ApprovalStatus::pending;
    case 3: return ApprovalStatus::recalled;
    case 4: return ApprovalStatus::approved;
    case 5: return ApprovalStatus::rejected;
    case 6: return ApprovalStatus::submitted;
    case 7: return ApprovalStatus::suspended;
    default: return ApprovalStatus::unknown;
  }
}

ApprovalStatus approvalStatusFromAction(std::string_view action) noexcept {
  if (action == "Approved") return ApprovalStatus::approved;
  if (action == "Rejected") return ApprovalStatus::rejected;
  if (action == "Recalled") return ApprovalStatus::recalled;
  return ApprovalStatus::unknown;
}

// The returned views point at string literals, so they stay valid however long a caller keeps
// them.
std::string_view rawValue(ApprovalStatus status) noexcept {
  switch (status) {
    case ApprovalStatus::recalled: return "recalled";
    case ApprovalStatus::approved: return "approved";
    case ApprovalStatus::rejected: return "rejected";
    default: return "";
  }
}

// The two lists of an app differ only in link name and type. Each call makes a new Application
// from the two names, so components from separate calls do not share one.
Component ApprovalAPIInfo::toComponent() const {
  const bool pending = listType == ApprovalListType::pending;
  return Component(std::make_shared<const Application>(appOwner, appLinkName), pending ? "om_pending" : "om_completed",
                   "", pending ? ComponentType::approvalPending : ComponentType::approvalCompleted, false,
                   ThemeColor::one, environmentInfo, std::nullopt, std::nullopt);
}

// Everything but the tasks comes from the second argument, loadMore included. A host that appends
// page 2 to page 1 therefore passes page 2 here, or the flag would still describe page 1.
Approval::Approval(std::vector<ApprovalTask> approvalTasks, const Approval& approval)
    : tasks(std::move(approvalTasks)),
      forms(approval.forms),
      loadMore(approval.loadMore),
      componentType(approval.componentType),
      componentName(approval.componentName) {}

namespace {

/// The day of a group key: milliseconds since 1970, the whole key one floating-point number (an
/// optional sign, no blanks, nothing after it), finite and within the dates a `Date` holds.
std::optional<Date> groupedDateFromKey(std::string_view key) {
  std::string_view digits = key;
  // std::from_chars does not accept a leading plus, so one is removed by hand: "+86400000" is read
  // as "86400000".
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  // from_chars reads a "-" itself: "+-1" is no number.
  if (digits.empty() || (digits.front() == '-' && key.front() == '+')) return std::nullopt;
  double milliseconds = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), milliseconds);
  // from_chars stops quietly at the first character it cannot use, so "123abc" parses as 123;
  // comparing the end pointer rejects it. It also accepts "inf" and "nan" as numbers, which the
  // finite check catches.
  if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(milliseconds)) return std::nullopt;
  if (std::fabs(milliseconds) > 9.0e18) return std::nullopt;
  // The key is in milliseconds and Date takes seconds: "86400000" becomes 86400.0, the start of 2
  // January 1970 in UTC.
  return Date::fromTimeIntervalSince1970(milliseconds / 1000.0);
}

/// The objects of a JSON array of objects, or nothing when `value` is anything else.
std::optional<std::vector<JSONDictionary>> objectsOf(const JSON& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<JSONDictionary> objects;
  objects.reserve(value.size());
  for (const auto& element : value) {
    auto object = JSONDictionary::ifObject(element);
    // A single element that is not an object voids the whole array, so callers see either all the
    // objects or nothing and never a shortened list.
    if (!object) return std::nullopt;
    objects.push_back(std::move(*object));
  }
  return objects;
}

/// A list value without its break tags: every ",<br>" when the text holds one, else every "<br>".
std::string withoutBreaks(std::string text) {
  if (text.find("<br>") == std::string::npos) return text;
  // One tag is chosen for the whole text. "a<br>b" becomes "ab", while "a,<br>b<br>c" becomes
  // "ab<br>c", because the comma form is present and the bare tag is then kept.
  const std::string_view cut = text.find(",<br>") != std::string::npos ? ",<br>" : "<br>";
  std::string result;
  result.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(cut); at != std::string::npos; at = text.find(cut, from)) {
    result.append(text, from, at - from);
    // The next search starts behind the removed tag in the original text, so pieces that form a
    // new tag once joined are not cut again.
    from = at + cut.size();
  }
  result.append(text, from, std::string::npos);
  return result;
}

// Each object contributes its first entry only, the key naming the field and the value being its
// text; further entries are ignored. An empty object is skipped, but a first value that is not
// text fails the page.
std::vector<RecordValue> recordValuesFromValuesDicts(const std::vector<JSONDictionary>& values) {
  std::vector<RecordValue> recordValues;
  recordValues.reserve(values.size());
  for (const auto& object : values) {
    const JSON& entries = object.jsonDict();
    if (entries.empty()) continue;
    const auto first = entries.begin();
    if (!first->is_string()) throw Error(ParsingError::valueNotFound("values"));
    auto text = withoutBreaks(first->get<std::string>());
    // The text is used twice, for the column and for the value, so it may be moved only after the
    // column is built.
    Column column(text, first.key(), nullptr, ColumnType::multiline, false, false, false, std::nullopt, std::nullopt,
                  std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, std::nullopt, {},
                  ColumnProperty::none(), std::nullopt, std::nullopt, ColumnAccessType::approval);
    recordValues.emplace_back(std::move(column), RecordValueKind::text(std::move(text)));
  }
  return recordValues;
}

ApprovalTask approvalTaskFrom(const JSONDictionary& task, const Date& groupedDate, const std::string& submittedDate) {
  ApprovalTask result;
  result.recordID = detail::approvalText(task, "recordid");
  result.submitter = detail::approvalText(task, "submitter");
  result.submittedTime = detail::approvalText(task, "hours");
  result.approvalID = detail::approvalText(task, "approvalid");
  result.form.formLinkName = detail::approvalText(task, "formlinkname");
  result.form.formDisplayName = detail::approvalText(task, "displayname");
  // The status may come as a number or as text, so 4 and "4" both give approved. A number outside
  // the known ones is still accepted as unknown; only a status that reads as neither form throws.
  auto status = task.integralNumber("status");
  if (!status) status = task.integerFromText("status");
  if (!status) throw Error(ParsingError::valueNotFound("status"));
  result.status = approvalStatusFromStatus(*status);
  result.recordValues = recordValuesFromValuesDicts(task.arrayValue<JSONDictionary>("values"));
  result.submittedDate = submittedDate;
  result.groupedDate = groupedDate;
  return result;
}

// Flattens one group into tasks. For the key "86400000" with [{"02-Jan": [t1, t2]}] it appends two
// tasks, both with the day 2 January 1970 and the submitted date "02-Jan".
void approvalTasksFrom(const std::string& groupKey, const JSON& group, std::vector<ApprovalTask>& tasks) {
  const auto days = objectsOf(group);
  if (!days) throw Error(ParsingError::valueNotFound(groupKey));
  for (const auto& day : *days) {
    const JSON& entries = day.jsonDict();
    if (entries.empty()) continue;
    const auto first = entries.begin();
    const auto taskObjects = objectsOf(first.value());
    if (!taskObjects) throw Error(ParsingError::valueNotFound("Missing Grouped Date Time"));
    // The key is read only once a day with an entry turns up, so a group that is empty, or holds
    // only empty objects, passes even when its key is no number.
    const auto groupedDate = groupedDateFromKey(groupKey);
    if (!groupedDate) throw Error(ParsingError::valueNotFound("Missing Grouped Date and Time"));
    for (const auto& task : *taskObjects) tasks.push_back(approvalTaskFrom(task, *groupedDate, first.key()));
  }
}

}  // namespace

Approval ApprovalParser::parse() const {
  // Checked before any reading, because the component is dereferenced only at the end, after the
  // whole reply has been parsed.
  if (!component) throw Error(UsageError{"ApprovalParser needs a component"});
  Approval approval;
  const auto forms = jsonDict.array<JSON>("approvalforms");
  if (!forms) throw Error(ParsingError::valueNotFound("approvalforms"));
  for (const auto& element : *forms) {
    const auto form = JSONDictionary::ifObject(element);
    auto key = form ? form->text("key") : std::nullopt;
    auto value = form ? form->text("value") : std::nullopt;
    // An element that is not an object leaves both texts absent, so this one test covers it as
    // well as a missing key or value.
    if (!key || !value) throw Error(ParsingError::valueNotFound("approvalforms"));
    approval.forms.push_back(ApprovalForm{std::move(*key), std::move(*value)});
  }
  approval.loadMore = jsonDict.boolValue("loadmore");
  for (const auto& groups : jsonDict.arrayValue<JSONDictionary>("data")) {
    for (const auto& [groupKey, group] : groups.jsonDict().items()) approvalTasksFrom(groupKey, group, approval.tasks);
  }
  approval.componentType = component->type();
  approval.componentName = component->displayName();
  return approval;
}

// The names inside the parentheses are the parameters, which hide the members of the same name;
// the moved-from strings are not used again.
ApprovalAPIInfo::ApprovalAPIInfo(std::string appOwner, std::string appLinkName, ApprovalListType listType,
                                 std::optional<EnvironmentInfo> environmentInfo)
    : appOwner(std::move(appOwner)),
      appLinkName(std::move(appLinkName)),
      listType(listType),
      environmentInfo(std::move(environmentInfo)) {}

}  // namespace omcore
