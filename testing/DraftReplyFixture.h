#pragma once

// The form a reopened draft is restored onto (read from FormMetaFixture.h's draft meta), the
// fixed clock and random source that make its new subform rows' ids the same on every run, a
// compact text of a change set's entries, and draft replies as the platform sends them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/core/Date.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/TimeZone.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/GeneratedIdentifier.h"
#include "omcore/platform/TaggedUnion.h"
#include "omcore/rules/WorkFlowChangeSet.h"
#include "testing/FormMetaFixture.h"
#include "testing/FormReaderFixture.h"

namespace omcore::testing {

/// Fixes the clock (2026-03-05 07:08:09.123 UTC), the time zone (UTC) and the random source (42)
/// while it exists: generated row ids are then "050320260708091230" "42", then that id with "_1",
/// "_2", ... (see freshEntryId).
class ScopedDraftClock {
 public:
  ScopedDraftClock() {
    Date::setClock([] { return Date::fromMillisecondsSince1970(1772694489123); });
    TimeZone::setCurrent(TimeZone::fromIdentifier("UTC"));
    setGeneratedIdentifierRandomSource([](std::int64_t) { return std::int64_t{42}; });
  }
  ~ScopedDraftClock() {
    Date::setClock(nullptr);
    TimeZone::setCurrent(std::nullopt);
    setGeneratedIdentifierRandomSource(nullptr);
  }
  ScopedDraftClock(const ScopedDraftClock&) = delete;
  ScopedDraftClock& operator=(const ScopedDraftClock&) = delete;
};

/// The row id the fixed clock gives the first new row.
inline constexpr std::string_view kDraftFirstRowId = "05032026070809123042";

/// A form read from a meta (the draft meta by default), as a form opened to add a record.
inline Form draftFixtureForm(std::string_view meta = kFormMetaDraftFamily) {
  return FormParser()
      .readFormDefinition(std::nullopt, JSONDictionary(JSON::parse(meta)), FormAccessType::liveForm,
                          FormReaderComponent("acme", "orders", "Order"), std::nullopt, true)
      .form;
}

/// A path as a text, its parts joined with "." (the subform case: subform, row, column).
inline std::string draftPathText(const FieldAccessPath& path) {
  switch (path.kind()) {
    case FieldAccessPath::Case::field: return path.linkName();
    case FieldAccessPath::Case::compositeField: return path.linkName() + "." + path.subFieldLinkName();
    case FieldAccessPath::Case::subFormField: return path.linkName() + "." + path.entryId() + "." + path.fieldLinkName();
    case FieldAccessPath::Case::subFormCompositeField:
      return path.subFormLinkName() + "." + path.entryId() + "." + path.linkName() + "." + path.subFieldLinkName();
  }
  return path.linkName();
}

/// Each entry of a change set as "task path", in order.
inline std::vector<std::string> draftTaskTexts(const WorkFlowChangeSet& changeSet) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < changeSet.fieldAccessPathArray.size() && i < changeSet.taskType.size(); ++i) {
    texts.push_back(std::string(caseName(changeSet.taskType[i])) + " " + draftPathText(changeSet.fieldAccessPathArray[i]));
  }
  return texts;
}

/// A draft reply holding `draft` (a JSON object's text).
inline std::string draftReply(std::string_view draft) { return R"({"code": 3000, "draft": )" + std::string(draft) + "}"; }

/// One entry of every kind the draft form has, as the platform keeps a saved draft: texts, choices
/// in their several shapes, users, composite objects, media descriptors, an image tag, a URL with
/// its title, CRM and integration pairs, an AR model and a subform with hidden columns and two rows.
inline constexpr std::string_view kDraftReplyEveryKind = R"json({"code": 3000, "message": "ok", "draft": {
  "Title": {"field_value": "Pump repair", "is_hidden": false, "is_disabled": true, "link_name": "Title"},
  "Qty": {"field_value": "12"},
  "Remarks": {"field_value": "line one\nline two", "is_hidden": true},
  "Due": {"field_value": "05-Mar-2026"},
  "Meeting": {"field_value": "05-Mar-2026 02:30 PM"},
  "Agree": {"field_value": "true"},
  "Total": {"field_value": "42"},
  "Hint": {"field_value": "<i>kept</i>"},
  "Phone": {"field_value": "+919876543210"},
  "Status": {"field_value": "closed", "clear_existing_choices": false},
  "Colour": {"field_value": "\"Teal\"", "modified_choices": [{"id": "teal", "text": "Teal"}]},
  "Tags": {"field_value": "[\"C\",\"A\",\"X\"]"},
  "Customer": {"field_value": "{\"id\":\"3000000999\",\"text\":\"Globex &amp; Co\"}"},
  "Parts": {"field_value": "[{\"id\":\"p1\",\"text\":\"Bolt\"},{\"id\":\"p2\",\"text\":\"Nut\"}]"},
  "Owner": {"field_value": "{\"id\":\"u7\",\"text\":\"Uma\"}"},
  "Watchers": {"field_value": "[{\"id\":\"u1\",\"text\":\"Ann\"},{\"id\":\"\",\"text\":\"nobody\"}]"},
  "Ticket": {"field_value": "{\"id\":\"T-9\",\"text\":\"Broken pump\",\"extra\":\"x\"}"},
  "Lead": {"field_value": "{\"id\":\"L-1\",\"text\":\"Initech\"}"},
  "Staff": {"field_value": "{\"id\":\"S-2\",\"UserName\":\"Ann\",\"EmailID\":\"E1\"}"},
  "Name": {"field_value": "{\"first_name\":\"Ada\",\"last_name\":\"Lovelace\"}"},
  "Address": {"field_value": "{\"district_city\":\"Pune\",\"country\":\"india\"}"},
  "Site": {"field_value": "https://example.org/a", "title": "Example", "link_name": "Go"},
  "Photo": {"field_value": "<img src='a/b.png'>", "image_type": "1"},
  "Voice": {"field_value": "{\"original\":\"v.mp4\"}"},
  "Clip": {"field_value": "/v/clip.mp4"},
  "Upload": {"field_value": "{\"docName\":\"report.pdf\",\"fileSize\":1200}"},
  "Scene": {"field_value": "{\"model\":{\"model_id\":\"17\",\"model_name\":\"Pump\",\"model_file_key\":\"k/pump.usdz\",\"model_file_url\":\"https://files.example/pump.usdz\",\"thumbnail_file_key\":\"k/pump.png\"}}"},
  "Lines": {"hidden_columns": ["c"], "hide_add": true, "rows": [
    {"a": {"field_value": "first"}, "Pick": {"field_value": "a &amp; b"}},
    {"c": {"field_value": "second"}, "Boxes": {"field_value": "[\"x\"]"}, "Ghost": {"field_value": "none"}, "a": "not a cell"}]}
}})json";

}  // namespace omcore::testing
