/*
 * Turns constant JSON texts into parsed form fields and a lookup from link name to list position,
 * so that a test can fill those fields from the record text. Link names tie the parts together: a
 * key in the record, such as "Qty", finds its field through the same name in the meta.
 * formRecordFixtureFields runs first, and formRecordFixtureIndex then needs the very list it
 * returned, because the positions mean nothing for another list. Neither function reads the record
 * text; the caller passes that on itself. Nothing mutable is shared, as the texts are constexpr
 * and both functions return fresh values.
 */
#pragma once

// A form opened to edit a stored record: a form meta holding one field of every kind, a subform
// with its row template, and the record's data as the platform sends it beside the meta (values of
// every kind, the CRM id companion, subform rows with a row the reader must drop). The record-value
// tests read it into the parsed fields; the form reader's tests can use the same pair.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/core/JSONDictionary.h"
#include "omcore/form/model/Field.h"
#include "omcore/form/definition/FieldParser.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/platform/JSON.h"

namespace omcore::testing {

/// Every kind but the subform, in two sections.
inline constexpr std::string_view kFormRecordFixtureMeta = R"json({"is_admin_user": false, "field_layout": [
  {"type": 28, "link_name": "Main", "display_name": "Main", "is_enabled": true, "fields": [
    {"type": 1, "link_name": "Title", "display_name": "Title", "initial": "Draft"},
    {"type": 2, "link_name": "Remarks"},
    {"type": 3, "link_name": "Email"},
    {"type": 4, "link_name": "Body", "tools": [["bold"]]},
    {"type": 5, "link_name": "Qty", "decimal_length": 0},
    {"type": 6, "link_name": "Ratio", "decimal_length": 2},
    {"type": 7, "link_name": "Share", "decimal_length": 1},
    {"type": 8, "link_name": "Price", "currency_type": 1, "currency_display": "USD", "currency_symbol": "$",
     "currency_name": "US Dollar"},
    {"type": 9, "link_name": "Seq"},
    {"type": 10, "link_name": "Day"},
    {"type": 11, "link_name": "Moment"},
    {"type": 34, "link_name": "Clock"},
    {"type": 20, "link_name": "Total", "value": "0"},
    {"type": 24, "link_name": "Hint", "text": "<b>Read me</b>"},
    {"type": 36, "link_name": "Guess", "quva_base_field_type": 1, "initial": "maybe"}]},
  {"type": 28, "link_name": "Picks", "display_name": "Picks", "is_enabled": true, "fields": [
    {"type": 12, "link_name": "Status", "initial": "open",
     "choices": [{"key": "open", "value": "Open"}, {"key": "closed", "value": "Closed"}]},
    {"type": 13, "link_name": "Priority", "choices": [{"key": "1", "value": "High"}]},
    {"type": 14, "link_name": "Tags", "choices": [{"key": "a", "value": "A"}, {"key": "b", "value": "B"}]},
    {"type": 15, "link_name": "Days", "choices": [{"key": "mon", "value": "Monday"}]},
    {"type": 12, "link_name": "Customer", "is_lookup_field": true, "ref_form": "Customers",
     "ref_application": "crm_app", "initial": "3000000123", "choices": [{"key": "3000000123", "value": "Acme"}]},
    {"type": 16, "link_name": "Agree"},
    {"type": 26, "link_name": "Owner", "field_select_type": 1},
    {"type": 26, "link_name": "Watchers", "field_select_type": 14},
    {"type": 31, "link_name": "Ticket", "module_name": "tickets", "service_name": "desk", "display_fields": []},
    {"type": 22, "link_name": "Lead", "module_type": "Leads", "service_type": "crm"},
    {"type": 27, "link_name": "Phone", "allowed_countries": "de,in", "default_country": "de"},
    {"type": 17, "link_name": "Site"},
    {"type": 18, "link_name": "Photo", "image_dimension": 1, "image_input_type": 7, "annotate": false},
    {"type": 19, "link_name": "Upload", "file_upload_type": 2},
    {"type": 25, "link_name": "Sign"},
    {"type": 32, "link_name": "Voice", "duration": 30},
    {"type": 33, "link_name": "Clip", "duration": 120},
    {"type": 41, "link_name": "Scene", "ar_sets": [5]},
    {"type": 29, "link_name": "Name", "subfields": [
      {"column_name": "prefix", "display_name": "Prefix", "link_name": "prefix",
       "choices": [{"key": "Mr.", "value": "Mr."}]},
      {"column_name": "first_name", "display_name": "First", "link_name": "first_name"},
      {"column_name": "last_name", "display_name": "Last", "link_name": "last_name"}]},
    {"type": 30, "link_name": "Address", "subfields": [
      {"column_name": "address_line_1", "display_name": "Street", "link_name": "address_line_1"},
      {"column_name": "district_city", "display_name": "City", "link_name": "district_city"},
      {"column_name": "country", "display_name": "Country", "link_name": "country"}]}]}]})json";

/// The subform entry of the same form ("type" 21): its settings and its row template.
inline constexpr std::string_view kFormRecordFixtureSubForm = R"json({"type": 21, "link_name": "Items",
  "display_name": "Items", "default_rows": 0, "ref_form": "Items_Form", "ref_application": "orders",
  "maximum_rows": 50, "fields": [
    {"type": 1, "link_name": "Item"},
    {"type": 12, "link_name": "Kind", "choices": [{"key": "k1", "value": "One"}]},
    {"type": 15, "link_name": "Colors", "choices": [{"key": "r", "value": "Red"}]},
    {"type": 16, "link_name": "Done"},
    {"type": 17, "link_name": "Link"},
    {"type": 18, "link_name": "Pic", "image_dimension": 1, "image_input_type": 7, "annotate": false},
    {"type": 19, "link_name": "Doc"},
    {"type": 22, "link_name": "Account", "module_type": "Accounts", "service_type": "crm"},
    {"type": 27, "link_name": "Mobile", "allowed_countries": "in", "default_country": "in"},
    {"type": 26, "link_name": "Assignee", "field_select_type": 1},
    {"type": 30, "link_name": "Ship", "subfields": [
      {"column_name": "address_line_1", "display_name": "Street", "link_name": "address_line_1"},
      {"column_name": "country", "display_name": "Country", "link_name": "country"}]},
    {"type": 41, "link_name": "Model"}]})json";

/// The record's data: one value of every kind, the CRM id companion, a key that names no field,
/// and the subform's rows (the third has a numeric "ID" and gives no row).
inline constexpr std::string_view kFormRecordFixtureRecord = R"json({
  "ID": "4000000000123",
  "Title": "Quarterly review",
  "Remarks": "Line one\nLine two",
  "Email": "ann@example.org",
  "Body": "<p>Fish &amp; chips</p>",
  "Qty": "12",
  "Ratio": "0.25",
  "Share": "40",
  "Price": "99.90",
  "Seq": "1001",
  "Day": "14-Dec-2026",
  "Moment": "14-Dec-2026 09:30:00",
  "Clock": "09:30",
  "Total": "42",
  "Hint": "<i>changed</i>",
  "Guess": {"key": "surely"},
  "Status": {"key": "closed", "value": "Closed"},
  "Priority": {"key": "2", "value": "Low &amp; slow"},
  "Tags": [{"key": "a", "value": "A"}, {"key": "c", "value": "C"}],
  "Days": [{"key": "mon", "value": "Monday"}],
  "Customer": {"id": "3000000456", "text": "Globex &amp; Co"},
  "Agree": "true",
  "Owner": {"id": "u2", "text": "Bob"},
  "Watchers": [{"id": "u1", "text": "Ann"}, {"id": "u3", "text": "Cy"}],
  "Ticket": {"id": "T-9", "text": "Printer jam"},
  "Lead": "Ada Lovelace",
  "Lead_ID": "4000000001",
  "Phone": {"dial_code": "+49", "value": "+4915112345678"},
  "Site": {"url": "https://example.org/docs", "title": "Docs", "link_name": "Read the docs"},
  "Photo": {"src_text": "/api/files/front_1.jpg", "title": "https://example.org/p", "link": "Front view"},
  "Upload": "/files/1638_report.pdf",
  "Sign": "/files/77_sign.png",
  "Voice": "/files/5_voice.m4a",
  "Clip": "/files/9_clip.mp4",
  "Scene": {"model": {"model_id": 12, "model_name": "Chair", "model_file_key": "m/12", "thumbnail_file_key": "t/12",
                      "model_file_url": "https://example.org/m/12.usdz"},
            "annotation": [{"title": "Leg", "text": "loose", "geometry": {"position": {"x": 1, "y": 2, "z": 3}}},
                           {"title": "no geometry"}]},
  "Name": {"prefix": "Dr.", "first_name": "Grace", "last_name": "Hopper"},
  "Address": {"address_line_1": "1 Main St", "district_city": "Berlin", "country": "GERMANY"},
  "Modified_Time": "14-Dec-2026 10:00:00",
  "Items": [
    {"ID": "r1", "Item": "Bolt", "Kind": {"key": "k9", "value": "Nine"}, "Colors": [{"key": "r", "value": "Red"}],
     "Done": "true", "Link": {"url": "https://example.org", "title": "Ex", "link_name": "Example"},
     "Pic": {"src_text": "/p/1.jpg", "title": "https://example.org/pic", "link": "Pic title"},
     "Doc": "/files/12_spec.pdf", "Account": "Acme", "Account_ID": "77",
     "Mobile": {"dial_code": "+91", "value": "+91 98400"}, "Assignee": {"id": "u1", "text": "Ann"},
     "Ship": {"address_line_1": "2 Side St", "country": "INDIA"}, "Model": ""},
    {"ID": "r2", "Item": "Nut", "Kind": "", "Done": "yes", "Link": "", "Pic": "", "Account": {"id": "78", "text": "Initech"}},
    {"ID": 3, "Item": "dropped"}]})json";

/// The meta's fields followed by the subform "Items" with its row template (built here from the
/// template entries, since the subform entry is read by the subform parser).
inline std::vector<Field> formRecordFixtureFields() {
  // The parsed document stays in a named local because the loop below walks a reference into it;
  // calling at() on a temporary inside the range-for could leave that reference dangling. A syntax
  // error in the text throws here, so a broken fixture stops the test before any field is
  // compared.
  const JSON meta = JSON::parse(kFormRecordFixtureMeta);
  std::vector<JSONDictionary> layout;
  // The two entries collected here are the sections "Main" and "Picks", not single fields; the
  // fields sit one level down under each section's "fields" key. A missing "field_layout" makes
  // at() throw instead of yielding an empty form.
  for (const JSON& entry : meta.at("field_layout")) layout.emplace_back(entry);
  FieldParser parser;
  // Takes whole sections, unlike parseFieldsV2 below, which is handed bare field entries. Only the
  // field list is kept from the result. The access type is editForm, in keeping with a record that
  // already has an "ID", and the row template below is parsed with the same value so that both
  // halves of the form agree.
  std::vector<Field> fields = parser.parseAllFieldsV2(layout, FormAccessType::editForm).fields;

  const JSON subFormEntry = JSON::parse(kFormRecordFixtureSubForm);
  std::vector<JSONDictionary> templateEntries;
  // Only "fields" is read from the subform entry, giving twelve template entries from "Item" to
  // "Model". The entry's other settings, such as "maximum_rows" 50 and "ref_form", never reach the
  // field built below, so a test can't expect to find them there.
  for (const JSON& entry : subFormEntry.at("fields")) templateEntries.emplace_back(entry);
  // A separate parser object keeps whatever state the first one gathered from the main fields out
  // of the row template.
  FieldParser templateParser;
  // The link name must stay equal to the "Items" key of the record, under which the rows are
  // stored. It is typed by hand here, not taken from the JSON, so renaming the subform means
  // changing both texts, this line and the parse call below. Designated initialisers have to
  // follow the declaration order of FieldBase, and members not named keep their defaults.
  SubFormField subForm(FieldBase{.fieldType = FieldType::subForm, .linkName = "Items", .displayName = "Items"});
  // The last argument repeats the link name of the subform that owns these template fields.
  subForm.fields = templateParser.parseFieldsV2(templateEntries, FormAccessType::editForm, std::string("Items"));
  // The template has to be assigned before this move, since subForm is given up here. Appending
  // last puts "Items" at position fields.size() - 1 and leaves the positions of the parsed fields
  // unchanged.
  fields.emplace_back(std::move(subForm));
  // Each call parses the texts again, so a test may change its list without affecting another
  // test's.
  return fields;
}

/// The link-name index of a field list, as a form builds it.
inline std::unordered_map<std::string, std::int64_t> formRecordFixtureIndex(const std::vector<Field>& fields) {
  std::unordered_map<std::string, std::int64_t> index;
  std::int64_t position = 0;
  // Positions count from 0 in list order, so a list of "Title", "Remarks", "Email" gives 0, 1 and
  // 2. A repeated link name overwrites the earlier entry while the count still advances: "A", "B",
  // "A" gives A = 2 and B = 1. Only the list itself is walked, so template fields inside a
  // subform, such as "Item", get no entry of their own.
  for (const Field& field : fields) index[field->linkName()] = position++;
  // The map holds plain numbers, so inserting, removing or reordering fields afterwards makes it
  // stale and it must be built again. An empty list gives an empty map.
  return index;
}

}  // namespace omcore::testing
