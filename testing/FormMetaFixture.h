#pragma once

// Form metas as the platform sends them: one "field_layout" per family of field kinds, each a
// section (or two) holding every kind of the family with the keys its parser reads. The form
// tests parse them; the fuzz corpus of form metas starts from the same shapes.

#include <string_view>

namespace omcore::testing {

/// Text, number, date and time kinds; an entry outside any section and an external link that the
/// layout drops.
inline constexpr std::string_view kFormMetaTextFamily = R"json({"is_admin_user": false, "field_layout": [
  {"type": 28, "link_name": "Details", "display_name": "Details", "is_enabled": true, "fields": [
    {"type": 1, "link_name": "Title", "display_name": "Title", "mandatory": true, "max_char": 100,
     "initial": "Draft", "has_formula": true, "user_input": {"is_qr_code": true}},
    {"type": 2, "link_name": "Notes_Text", "value": "multi"},
    {"type": 3, "link_name": "Email", "unique": true},
    {"type": 4, "link_name": "Body", "tools": [["bold", "italic"], ["link"]], "font_size": [{"htm": "12"}]},
    {"type": 23, "link_name": "Dropped_Link"},
    {"type": 5, "link_name": "Qty", "number_format": 1, "decimal_length": 0},
    {"type": 6, "link_name": "Ratio", "decimal_length": 2},
    {"type": 7, "link_name": "Share", "decimal_length": 1},
    {"type": 8, "link_name": "Price", "currency_type": 1, "currency_display": "USD", "currency_symbol": "$",
     "currency_name": "US Dollar"}]},
  {"type": 1, "link_name": "Outside"},
  {"type": 28, "link_name": "When", "fields": [
    {"type": 10, "link_name": "Day", "allowed_days": "1,2,3,4,5"},
    {"type": 11, "link_name": "Moment", "allowed_hours": [{"from": "08:00", "to": "18:00"}]},
    {"type": 34, "link_name": "Clock", "time_display_options": "HH:mm"},
    {"type": 9, "link_name": "Number_Seq"}]}]})json";

/// Choice kinds, with an administrator-only field that an administrator sees.
inline constexpr std::string_view kFormMetaChoiceFamily = R"json({"is_admin_user": true, "field_layout": [
  {"type": 28, "link_name": "Choices", "is_enabled": true, "fields": [
    {"type": 12, "link_name": "Status", "initial": "open", "has_formula": true,
     "choices": [{"key": "open", "value": "Open"}, {"key": "closed", "value": "Closed"}]},
    {"type": 13, "link_name": "Priority", "column_layout": 2, "choices": [{"key": "1", "value": "High"}]},
    {"type": 14, "link_name": "Tags", "initial": "a,b", "choices": [{"key": "a", "value": "A"}]},
    {"type": 15, "link_name": "Days", "is_admin_only": true, "is_hidden": false},
    {"type": 26, "link_name": "Owner", "field_select_type": 1},
    {"type": 26, "link_name": "Watchers", "field_select_type": 14},
    {"type": 12, "link_name": "Customer", "is_lookup_field": true, "ref_form": "Customers",
     "ref_application": "crm_app", "initial": "3000000123", "choices": [{"key": "3000000123", "value": "Acme"}]}]}]})json";

/// Name and address fields, with initial values that formulas read.
inline constexpr std::string_view kFormMetaCompositeFamily = R"json({"field_layout": [
  {"type": 28, "link_name": "People", "fields": [
    {"type": 29, "link_name": "Name", "has_formula": true, "subfields": [
      {"column_name": "prefix", "display_name": "Prefix", "link_name": "prefix", "choices": [{"key": "Mr.", "value": "Mr."}]},
      {"column_name": "first_name", "display_name": "First", "link_name": "first_name", "initial": "Ada"},
      {"column_name": "last_name", "display_name": "Last", "link_name": "last_name"}]},
    {"type": 30, "link_name": "Address", "is_map_enabled": true, "subfields": [
      {"column_name": "address_line_1", "display_name": "Street", "link_name": "address_line_1"},
      {"column_name": "district_city", "display_name": "City", "link_name": "district_city"},
      {"column_name": "country", "display_name": "Country", "link_name": "country", "initial": "Germany"},
      {"column_name": "latitude", "link_name": "lat", "value": "52.52"},
      {"column_name": "longitude", "link_name": "lng", "value": "13.405"}]}]}]})json";

/// Section, decision, auto-number, formula, notes, phone, file upload, signature, integration,
/// CRM, URL, image, audio, video, AR and AI kinds.
inline constexpr std::string_view kFormMetaOtherFamily = R"json({"field_layout": [
  {"type": 28, "link_name": "Misc", "is_enabled": true, "fields": [
    {"type": 16, "link_name": "Agree", "initial": "true"},
    {"type": 20, "link_name": "Total", "value": "42"},
    {"type": 24, "link_name": "Hint", "text": "<b>Read me</b>"},
    {"type": 27, "link_name": "Phone", "initial": "+4915112345678", "allowed_countries": "de,at", "default_country": "at"},
    {"type": 19, "link_name": "Upload", "file_upload_type": 2, "ocr_allowed_file_types": [1]},
    {"type": 25, "link_name": "Sign"},
    {"type": 31, "link_name": "Ticket", "module_name": "tickets", "service_name": "desk", "display_fields": []},
    {"type": 22, "link_name": "Lead", "module_type": "Leads", "service_type": "crm"},
    {"type": 28, "link_name": "Inner", "section_fields": ["Agree"], "is_enabled": true}]},
  {"type": 28, "link_name": "Media", "fields": [
    {"type": 17, "link_name": "Site", "initial": "<a href='https://example.org' title='Example'>Ex</a>"},
    {"type": 18, "link_name": "Photo", "image_dimension": 1, "image_input_type": 7, "annotate": false},
    {"type": 32, "link_name": "Voice", "duration": 30},
    {"type": 33, "link_name": "Clip", "duration": 120, "initial": "/v/99_clip.mp4"},
    {"type": 41, "link_name": "Scene", "ar_sets": [5]},
    {"type": 36, "link_name": "Guess", "quva_base_field_type": 1, "initial": "maybe"}]}]})json";

/// A subform beside a section: a row template of most kinds (a dynamic lookup among them), two
/// rows of the edited record under "subformrecords" (one member of each shape a cell reads) and a
/// record without an "ID" (which counts against the four default rows but gives no row).
inline constexpr std::string_view kFormMetaSubFormFamily = R"json({"field_layout": [
  {"type": 28, "link_name": "Main", "fields": [
    {"type": 12, "link_name": "City", "form_component_id": 42, "has_dynamic_picklist": true,
     "choices": [{"key": "1", "value": "Paris"}]}]},
  {"type": 21, "link_name": "Items", "display_name": "Items", "form_component_id": 7, "default_rows": 4,
   "ref_form": "Item_Form", "ref_application": "inventory", "maximum_rows": 50, "subform_view_type": 1,
   "has_on_add_row": true, "is_custom_sorting_enabled": "true",
   "fields": [
    {"type": 1, "link_name": "Label", "initial": "New", "has_formula": true},
    {"type": 5, "link_name": "Qty", "initial": "1"},
    {"type": 16, "link_name": "Done"},
    {"type": 12, "link_name": "Product", "form_component_id": 43, "has_dynamic_picklist": true,
     "is_lookup_field": true, "ref_form": "Products", "ref_application": "inventory",
     "choices": [{"key": "p1", "value": "Bolt"}, {"key": "p2", "value": "Nut"}]},
    {"type": 15, "link_name": "Colours", "choices": [{"key": "r", "value": "Red"}, {"key": "g", "value": "Green"}]},
    {"type": 26, "link_name": "Owner", "field_select_type": 1,
     "choices": [{"key": "u1", "value": "Ann &amp; Co"}, {"key": "u2", "value": "Bob"}]},
    {"type": 22, "link_name": "Lead", "module_type": "Leads", "service_type": "crm"},
    {"type": 17, "link_name": "Site"},
    {"type": 18, "link_name": "Photo", "image_dimension": 1, "image_input_type": 7, "annotate": false},
    {"type": 19, "link_name": "Sheet"},
    {"type": 27, "link_name": "Phone", "default_country": "de"},
    {"type": 9, "link_name": "Seq"},
    {"type": 30, "link_name": "Where", "subfields": [
      {"column_name": "district_city", "display_name": "City", "link_name": "city2"},
      {"column_name": "country", "display_name": "Country", "link_name": "country"},
      {"column_name": "latitude", "link_name": "lat"},
      {"column_name": "longitude", "link_name": "lng"}]}],
   "subformrecords": [
    {"ID": 4001, "Label": "First", "Qty": 12.5, "Done": "true",
     "Product": {"key": "p2", "value": "Nut"}, "Colours": [{"key": "g", "value": "Green"}], "Owner": "u1",
     "Lead": "Acme Ltd", "Lead_ID": 990011, "Site": {"url": "https://example.org", "title": "Ex"},
     "Photo": {"src": "/img/5_photo.png", "title": "Front"}, "Sheet": "/files/77_sheet.pdf",
     "Phone": {"value": "+4930123456"}, "Seq": "A-9",
     "Where": [{"link_name": "city2", "value": "Paris"}, {"link_name": "country", "value": "France", "country": true},
               {"link_name": "lat", "value": 48.85, "latitude": "true"}]},
    {"ID": "r2", "Done": true, "Lead": "No id"},
    {"Label": "no id here"}]}]})json";

/// A form whose draft the restorer tests reopen: one field of every kind a draft keeps (a radio
/// with an "other" option last, lookup choice fields, a CRM field of each module family, the
/// users pickers) and a subform "Lines" with three rows of the edited record and a column of
/// every kind a row cell restores.
inline constexpr std::string_view kFormMetaDraftFamily = R"json({"date_format": "dd-MMM-yyyy", "is_24_hour_format": true,
  "time_zone": "UTC", "field_layout": [
  {"type": 28, "link_name": "Texts", "fields": [
    {"type": 1, "link_name": "Title", "initial": "Untitled"},
    {"type": 5, "link_name": "Qty"},
    {"type": 2, "link_name": "Remarks"},
    {"type": 10, "link_name": "Due"},
    {"type": 11, "link_name": "Meeting", "time_display_options": "HH:mm"},
    {"type": 34, "link_name": "Start", "time_display_options": "HH:mm"},
    {"type": 16, "link_name": "Agree"},
    {"type": 20, "link_name": "Total"},
    {"type": 24, "link_name": "Hint", "text": "<b>Read me</b>"},
    {"type": 27, "link_name": "Phone"}]},
  {"type": 28, "link_name": "Choices", "fields": [
    {"type": 12, "link_name": "Status", "choices": [{"key": "open", "value": "Open"}, {"key": "closed", "value": "Closed"}]},
    {"type": 13, "link_name": "Colour", "allow_other_choice": true,
     "choices": [{"key": "red", "value": "Red"}, {"key": "ALLOW_OTHER_CHOICES", "value": "Other"}]},
    {"type": 15, "link_name": "Tags", "choices": [{"key": "A", "value": "A"}, {"key": "B", "value": "B"}, {"key": "C", "value": "C"}]},
    {"type": 14, "link_name": "Days", "choices": [{"key": "mon", "value": "Monday"}]},
    {"type": 12, "link_name": "Customer", "is_lookup_field": true, "ref_form": "Customers", "ref_application": "crm_app",
     "choices": [{"key": "3000000123", "value": "Acme"}]},
    {"type": 15, "link_name": "Parts", "is_lookup_field": true, "ref_form": "Parts", "ref_application": "stock"},
    {"type": 26, "link_name": "Owner", "field_select_type": 1},
    {"type": 26, "link_name": "Watchers", "field_select_type": 14},
    {"type": 31, "link_name": "Ticket", "module_name": "tickets", "service_name": "desk", "display_fields": []},
    {"type": 22, "link_name": "Lead", "module_type": "Leads", "service_type": "crm"},
    {"type": 22, "link_name": "Staff", "module_type": "Users", "service_type": "crm"}]},
  {"type": 28, "link_name": "Composite", "fields": [
    {"type": 29, "link_name": "Name", "subfields": [
      {"column_name": "prefix", "display_name": "Prefix", "link_name": "prefix", "choices": [{"key": "Mr.", "value": "Mr."}]},
      {"column_name": "first_name", "display_name": "First", "link_name": "first_name"},
      {"column_name": "last_name", "display_name": "Last", "link_name": "last_name"}]},
    {"type": 30, "link_name": "Address", "subfields": [
      {"column_name": "address_line_1", "display_name": "Street", "link_name": "address_line_1"},
      {"column_name": "district_city", "display_name": "City", "link_name": "district_city"},
      {"column_name": "country", "display_name": "Country", "link_name": "country"}]}]},
  {"type": 28, "link_name": "Media", "fields": [
    {"type": 17, "link_name": "Site"},
    {"type": 18, "link_name": "Photo", "image_dimension": 1, "image_input_type": 7, "annotate": false},
    {"type": 32, "link_name": "Voice", "duration": 30},
    {"type": 33, "link_name": "Clip", "duration": 120},
    {"type": 19, "link_name": "Upload", "file_upload_type": 2},
    {"type": 41, "link_name": "Scene", "ar_sets": [5]},
    {"type": 25, "link_name": "Sign"}]},
  {"type": 21, "link_name": "Lines", "display_name": "Lines", "form_component_id": 9, "default_rows": 0,
   "ref_form": "Line_Form", "ref_application": "orders", "maximum_rows": 50, "subform_view_type": 1,
   "fields": [
    {"type": 1, "link_name": "a", "initial": "new a"},
    {"type": 1, "link_name": "c"},
    {"type": 12, "link_name": "Pick", "choices": [{"key": "x", "value": "X"}]},
    {"type": 12, "link_name": "Product", "is_lookup_field": true, "ref_form": "Products", "ref_application": "stock"},
    {"type": 15, "link_name": "Boxes", "choices": [{"key": "x", "value": "x"}, {"key": "y", "value": "y"}]},
    {"type": 18, "link_name": "Pic", "image_dimension": 1, "image_input_type": 7, "annotate": false},
    {"type": 22, "link_name": "Account", "module_type": "Leads", "service_type": "crm"},
    {"type": 26, "link_name": "Person", "field_select_type": 1},
    {"type": 30, "link_name": "Where", "subfields": [
      {"column_name": "district_city", "display_name": "City", "link_name": "city2"},
      {"column_name": "country", "display_name": "Country", "link_name": "country"}]},
    {"type": 17, "link_name": "Link"},
    {"type": 33, "link_name": "Film", "duration": 60}],
   "subformrecords": [{"ID": 5001, "a": "one"}, {"ID": 5002, "a": "two"}, {"ID": 5003, "a": "three"}]}]})json";

}  // namespace omcore::testing
