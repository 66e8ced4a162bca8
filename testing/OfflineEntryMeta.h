#pragma once

// The form meta of the offline entry store's fixture form (testing/OfflineEntryFixture.h), apart
// so that the fuzz targets can read it without the test framework.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace omcore::testing {

inline constexpr std::string_view kOfflineEntryItems = R"json({"type": 21, "link_name": "Items",
  "form_component_id": 4711, "display_name": "Items", "default_rows": 0, "ref_form": "Items_Form",
  "ref_application": "crm", "maximum_rows": 50, "fields": [
    {"type": 1, "link_name": "Item", "form_component_id": 51},
    {"type": 12, "link_name": "Kind", "form_component_id": 52, "choices": [{"key": "k1", "value": "One"}]},
    {"type": 16, "link_name": "Done", "form_component_id": 53},
    {"type": 18, "link_name": "Pic", "form_component_id": 54, "image_dimension": 1, "image_input_type": 7,
     "annotate": false},
    {"type": 9, "link_name": "RowSeq", "form_component_id": 55},
    {"type": 30, "link_name": "Ship", "form_component_id": 56, "subfields": [
      {"column_name": "address_line_1", "display_name": "Street", "link_name": "address_line_1"},
      {"column_name": "country", "display_name": "Country", "link_name": "country",
       "choices": [{"key": "IN", "value": "India"}, {"key": "FR", "value": "A &amp; B"}]}]}]})json";

/// The fields of the form, the subform last. `extra` is put before the subform (a field a test adds);
/// `itemsDefaultRows` is the subform's "default_rows" (the blank rows a new live form starts with).
inline std::string offlineEntryMeta(std::string_view extra = {}, int itemsDefaultRows = 0) {
  std::string meta = R"json({"is_admin_user": false, "field_layout": [
  {"type": 28, "link_name": "Main", "display_name": "Main", "is_enabled": true, "fields": [
    {"type": 1, "link_name": "Title", "display_name": "Title", "form_component_id": 11},
    {"type": 3, "link_name": "Email", "display_name": "Email", "form_component_id": 12},
    {"type": 9, "link_name": "Seq", "form_component_id": 13},
    {"type": 24, "link_name": "Hint", "form_component_id": 14, "text": "<b>Read me</b>"},
    {"type": 16, "link_name": "Agree", "display_name": "Agree", "form_component_id": 15},
    {"type": 12, "link_name": "Color", "display_name": "Color", "form_component_id": 16,
     "choices": [{"key": "k1", "value": "Red"}, {"key": "k2", "value": "Blue"}]},
    {"type": 14, "link_name": "Tags", "display_name": "Tags", "form_component_id": 17,
     "choices": [{"key": "r", "value": "Red"}, {"key": "b", "value": "Blue"}]},
    {"type": 27, "link_name": "Phone", "display_name": "Phone", "form_component_id": 18,
     "allowed_countries": "in", "default_country": "in"},
    {"type": 29, "link_name": "Name", "display_name": "Name", "form_component_id": 19, "subfields": [
      {"column_name": "prefix", "display_name": "Prefix", "link_name": "prefix",
       "choices": [{"key": "Dr", "value": "Dr"}, {"key": "Mr", "value": "Mr"}]},
      {"column_name": "first_name", "display_name": "First", "link_name": "first_name"},
      {"column_name": "last_name", "display_name": "Last", "link_name": "last_name"}]},
    {"type": 17, "link_name": "Site", "display_name": "Site", "form_component_id": 20},
    {"type": 18, "link_name": "Photo", "display_name": "Photo", "form_component_id": 21, "image_dimension": 1,
     "image_input_type": 7, "annotate": false},
    {"type": 19, "link_name": "Upload", "display_name": "Upload", "form_component_id": 22})json";
  if (!extra.empty()) {
    meta += ",\n    ";
    meta += extra;
  }
  meta += ",\n    ";
  std::string items(kOfflineEntryItems);
  const std::string noDefaultRows = "\"default_rows\": 0";
  items.replace(items.find(noDefaultRows), noDefaultRows.size(), "\"default_rows\": " + std::to_string(itemsDefaultRows));
  meta += items;
  meta += "]}]}";
  return meta;
}

/// The platform's definition reply of the form (code 3000, the meta with `extra` fields), with
/// `settings` (form settings such as "has_on_load") merged into its meta.
inline std::string offlineEntryReply(std::string_view extra = {},
                                     const nlohmann::ordered_json& settings = nlohmann::ordered_json::object()) {
  nlohmann::ordered_json meta = nlohmann::ordered_json::parse(offlineEntryMeta(extra));
  meta.update(settings);
  return nlohmann::ordered_json{{"code", 3000}, {"meta", meta}}.dump();
}

}  // namespace omcore::testing
