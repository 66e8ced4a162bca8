#pragma once

// Whole form-meta replies as the platform sends them for the four ways a form opens: adding a
// record, editing one (with the record's data), a bulk edit, and a form opened from a lookup field
// of another form. Each carries the form-level settings, buttons and a field layout of several
// sections; the add and edit metas also carry rules. The reader tests parse them; the rules tests
// and the fuzz corpus start from the same texts.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "omcore/app/Component.h"
#include "omcore/form/definition/FormLayerParsers.h"

namespace omcore::testing {

/// A form component descriptor whose answers a test sets: the workspace, app and form names, the
/// display names, the open-URL extras and the environment.
class FormReaderComponent final : public ComponentProtocol {
 public:
  FormReaderComponent(std::string workSpaceName = "northwind", std::string appLinkName = "field-service",
                      std::string linkName = "Service_Request")
      : workSpaceName_(std::move(workSpaceName)), appLinkName_(std::move(appLinkName)), linkName_(std::move(linkName)) {}

  std::string workSpaceName() const override { return workSpaceName_; }
  std::string appLinkName() const override { return appLinkName_; }
  std::string linkName() const override { return linkName_; }
  std::optional<std::string> appDisplayname() const override { return appDisplayname_; }
  std::string displayName() const override { return "Component display name"; }
  ComponentType type() const override { return ComponentType::form; }
  std::optional<ComponentOpenUrlInfo> openUrlInfo() const override { return openUrlInfo_; }
  std::optional<EnvironmentInfo> environmentInfo() const override { return environmentInfo_; }

  FormReaderComponent& withEnvironment(std::optional<EnvironmentInfo> info) {
    environmentInfo_ = std::move(info);
    return *this;
  }
  FormReaderComponent& withAppDisplayname(std::optional<std::string> name) {
    appDisplayname_ = std::move(name);
    return *this;
  }

 private:
  std::string workSpaceName_;
  std::string appLinkName_;
  std::string linkName_;
  std::optional<std::string> appDisplayname_ = std::string("Field Service");
  std::optional<ComponentOpenUrlInfo> openUrlInfo_;
  std::optional<EnvironmentInfo> environmentInfo_;
};

/// Installs `ruleParser` as the form layer's rule parser for the life of the value, then puts back
/// what was installed before.
class ScopedFormRuleParser {
 public:
  explicit ScopedFormRuleParser(FormLayerParsers::RuleParserFunction ruleParser) : before_(installedFormLayerParsers()) {
    FormLayerParsers parsers = before_;
    parsers.ruleParser = std::move(ruleParser);
    installFormLayerParsers(std::move(parsers));
  }
  ~ScopedFormRuleParser() { installFormLayerParsers(before_); }
  ScopedFormRuleParser(const ScopedFormRuleParser&) = delete;
  ScopedFormRuleParser& operator=(const ScopedFormRuleParser&) = delete;

 private:
  FormLayerParsers before_;
};

/// A service request form opened to add a record: every form-level key set, three buttons,
/// drafts enabled, a geo-fence, a next URL, rules, 25 fields in four sections, among them an image
/// field whose AI model fills two AI fields (one becomes a custom AI field) and an AI field computed
/// from two others, and a subform "Items" with one default row whose row template holds an AI input
/// field, the AI field it fills, an AI field computed from another column and a dependent lookup.
inline constexpr std::string_view kFormReaderAddMeta = R"json({
  "link_name": "Service_Request", "display_name": "Service Request", "has_on_load": true,
  "time_zone": "Europe/Berlin", "date_format": "dd-MMM-yyyy", "is_24_hour_format": true,
  "is_admin_user": false, "success_message": "Thank you, we will call you back.",
  "allow_bulk_submit": true, "captcha": "0", "form_layout": 2, "geo_location": false,
  "location_info": "true", "form_type": "1",
  "geo_fence": {"latitude": 52.52, "longitude": 13.405, "radius": 2.5, "unit": "Kilometers",
                "message": "You are outside the service area."},
  "has_drafts": true, "is_draft_enabled": true,
  "nexturl": {"openin": "new window", "type": "report", "value": "All_Requests"},
  "buttons": [
    {"action_type": 1, "display_name": "Submit", "sequence_number": 1, "link_name": "submit", "type": 62},
    {"action_type": 2, "display_name": "Reset", "sequence_number": 2, "link_name": "reset", "type": 63},
    {"action_type": 3, "display_name": "Check stock", "sequence_number": 3, "link_name": "check_stock",
     "type": 61, "has_on_click": true}],
  "field_layout": [
    {"type": 28, "link_name": "Customer", "display_name": "Customer", "is_enabled": true, "fields": [
      {"type": 29, "link_name": "Contact", "display_name": "Contact", "mandatory": true, "subfields": [
        {"column_name": "prefix", "display_name": "Prefix", "link_name": "prefix",
         "choices": [{"key": "Mr.", "value": "Mr."}, {"key": "Ms.", "value": "Ms."}]},
        {"column_name": "first_name", "display_name": "First name", "link_name": "first_name"},
        {"column_name": "last_name", "display_name": "Last name", "link_name": "last_name"}]},
      {"type": 3, "link_name": "Email", "display_name": "Email", "mandatory": true, "unique": true},
      {"type": 27, "link_name": "Phone", "display_name": "Phone", "default_country": "de",
       "allowed_countries": "de,at,ch"},
      {"type": 30, "link_name": "Site_Address", "display_name": "Site address", "subfields": [
        {"column_name": "address_line_1", "display_name": "Street", "link_name": "address_line_1"},
        {"column_name": "district_city", "display_name": "City", "link_name": "district_city"},
        {"column_name": "postal_code", "display_name": "Postal code", "link_name": "postal_code"},
        {"column_name": "country", "display_name": "Country", "link_name": "country",
         "choices": [{"key": "DE", "value": "Germany"}, {"key": "AT", "value": "Austria"}]}]},
      {"type": 12, "link_name": "Customer_Tier", "display_name": "Tier", "initial": "standard",
       "choices": [{"key": "standard", "value": "Standard"}, {"key": "gold", "value": "Gold"}]}]},
    {"type": 28, "link_name": "Request", "display_name": "Request", "is_enabled": true, "fields": [
      {"type": 1, "link_name": "Subject", "display_name": "Subject", "mandatory": true, "max_char": 120},
      {"type": 2, "link_name": "Description", "display_name": "Description"},
      {"type": 12, "link_name": "Category", "display_name": "Category", "has_on_user_input": true,
       "choices": [{"key": "repair", "value": "Repair"}, {"key": "install", "value": "Installation"},
                   {"key": "service", "value": "Maintenance"}]},
      {"type": 12, "link_name": "Device", "display_name": "Device", "is_lookup_field": true,
       "ref_form": "Devices", "ref_application": "field-service",
       "dynamic_lookup_filter_fields": ["Category"], "choices": []},
      {"type": 13, "link_name": "Urgency", "display_name": "Urgency",
       "choices": [{"key": "low", "value": "Low"}, {"key": "high", "value": "High"}]},
      {"type": 15, "link_name": "Symptoms", "display_name": "Symptoms",
       "dynamic_lookup_filter_fields": ["Category", "Urgency"],
       "choices": [{"key": "noise", "value": "Noise"}, {"key": "leak", "value": "Leak"}]},
      {"type": 16, "link_name": "Under_Warranty", "display_name": "Under warranty"},
      {"type": 10, "link_name": "Preferred_Day", "display_name": "Preferred day"},
      {"type": 34, "link_name": "Preferred_Time", "display_name": "Preferred time"},
      {"type": 5, "link_name": "Units", "display_name": "Units", "initial": "1", "has_formula": true},
      {"type": 8, "link_name": "Estimate", "display_name": "Estimate", "currency_type": 1,
       "currency_display": "EUR", "currency_symbol": "€", "currency_name": "Euro"}]},
    {"type": 28, "link_name": "Documents", "display_name": "Documents", "is_enabled": true, "fields": [
      {"type": 18, "link_name": "Invoice_Scan", "display_name": "Invoice scan", "has_quva_field": true,
       "image_dimension": 1, "image_input_type": 7, "annotate": false, "custom_ocr_models": {"invoice_model": ["Invoice_No", "Invoice_Total"]}},
      {"type": 36, "link_name": "Invoice_No", "display_name": "Invoice number", "quva_base_field_type": 1},
      {"type": 36, "link_name": "Summary", "display_name": "Summary", "quva_base_field_type": 2,
       "quva_dependent_fields": ["Subject", "Description"]},
      {"type": 19, "link_name": "Attachments", "display_name": "Attachments", "file_upload_type": 2},
      {"type": 25, "link_name": "Signature", "display_name": "Signature"},
      {"type": 24, "link_name": "Terms", "text": "<p>By submitting you accept the <b>terms</b>.</p>"}]},
    {"type": 28, "link_name": "Internal", "display_name": "Internal", "fields": [
      {"type": 17, "link_name": "Manual", "display_name": "Manual"},
      {"type": 11, "link_name": "Logged_At", "display_name": "Logged at"}]},
    {"type": 21, "link_name": "Items", "display_name": "Items", "default_rows": 1, "maximum_rows": 20,
     "ref_form": "Request_Items", "ref_application": "field-service", "fields": [
      {"type": 1, "link_name": "Part_No", "display_name": "Part number"},
      {"type": 5, "link_name": "Quantity", "display_name": "Quantity", "initial": "1", "has_formula": true},
      {"type": 18, "link_name": "Label_Photo", "display_name": "Label photo", "has_quva_field": true,
       "image_dimension": 1, "image_input_type": 7, "annotate": false,
       "custom_ocr_models": {"label_model": ["Serial"]}},
      {"type": 36, "link_name": "Serial", "display_name": "Serial", "quva_base_field_type": 1},
      {"type": 36, "link_name": "Part_Note", "display_name": "Note", "quva_base_field_type": 2,
       "quva_dependent_fields": ["Part_No"]},
      {"type": 12, "link_name": "Item_Kind", "display_name": "Kind", "dynamic_lookup_filter_fields": ["Part_No"],
       "choices": [{"key": "part", "value": "Part"}, {"key": "tool", "value": "Tool"}]}]}],
  "rules": [
    {"condition": "Category == \"repair\"", "execute_on": 3, "condition_fields": ["Category"],
     "tasks": [{"task_type": 4, "task_config": {"FIELDS": ["Under_Warranty", "Invoice_Scan"]}},
               {"task_type": 14, "task_config": {"FIELDS": ["Urgency"], "VALUES": {"Urgency": "high"}}}]},
    {"condition": "Under_Warranty == true", "execute_on": 1, "condition_fields": ["Under_Warranty"],
     "tasks": [{"task_type": 2, "task_config": {"FIELDS": ["Estimate"]}}]},
    {"condition": "", "execute_on": 3, "condition_fields": [],
     "tasks": [{"task_type": 1, "task_config": {"FIELDS": ["Internal"]}}]}]
})json";

/// The same kind of form opened to edit a record: the on-load script only for editing, rules,
/// a submit button, no drafts (drafts are offered for new records only), and a subform "Parts"
/// whose rows the record holds.
inline constexpr std::string_view kFormReaderEditMeta = R"json({
  "link_name": "Work_Order", "display_name": "Work Order", "has_edit_on_load": "true",
  "time_zone": "Asia/Kolkata", "date_format": "dd/MM/yyyy", "is_24_hour_format": "false",
  "is_admin_user": true, "success_message": "Work order updated", "form_layout": 1,
  "geo_location": true, "is_draft_enabled": true, "has_drafts": false,
  "buttons": [
    {"action_type": 1, "display_name": "Update", "sequence_number": 1, "link_name": "update", "type": 62},
    {"action_type": 4, "display_name": "Cancel", "sequence_number": 2, "link_name": "cancel", "type": 64}],
  "field_layout": [
    {"type": 28, "link_name": "Order", "display_name": "Order", "is_enabled": true, "fields": [
      {"type": 1, "link_name": "Order_No", "display_name": "Order number", "read_only": true},
      {"type": 12, "link_name": "Status", "display_name": "Status",
       "choices": [{"key": "open", "value": "Open"}, {"key": "done", "value": "Done"}]},
      {"type": 14, "link_name": "Skills", "display_name": "Skills",
       "choices": [{"key": "el", "value": "Electrical"}, {"key": "pl", "value": "Plumbing"}]},
      {"type": 16, "link_name": "Billable", "display_name": "Billable"},
      {"type": 10, "link_name": "Due_Date", "display_name": "Due date"},
      {"type": 6, "link_name": "Hours", "display_name": "Hours", "decimal_length": 2},
      {"type": 3, "link_name": "Technician_Email", "display_name": "Technician e-mail", "is_admin_only": true},
      {"type": 27, "link_name": "Site_Phone", "display_name": "Site phone", "default_country": "in"},
      {"type": 17, "link_name": "Ticket_Link", "display_name": "Ticket"},
      {"type": 29, "link_name": "Requester", "display_name": "Requester", "subfields": [
        {"column_name": "first_name", "display_name": "First name", "link_name": "first_name"},
        {"column_name": "last_name", "display_name": "Last name", "link_name": "last_name"}]},
      {"type": 2, "link_name": "Work_Notes", "display_name": "Work notes"}]},
    {"type": 21, "link_name": "Parts", "display_name": "Parts used", "default_rows": 2, "maximum_rows": 10,
     "ref_form": "Parts", "ref_application": "inventory", "fields": [
      {"type": 1, "link_name": "Part_No", "display_name": "Part number"},
      {"type": 5, "link_name": "Quantity", "display_name": "Quantity"},
      {"type": 12, "link_name": "Part_Kind", "display_name": "Kind",
       "choices": [{"key": "fuse", "value": "Fuse"}, {"key": "cable", "value": "Cable"}]}]}],
  "rules": [
    {"condition": "Status == \"done\"", "execute_on": 2, "condition_fields": ["Status"],
     "tasks": [{"task_type": 3, "task_config": {"FIELDS": ["Hours"]}}]}]
})json";

/// The record being edited with `kFormReaderEditMeta`, keyed by field link name.
inline constexpr std::string_view kFormReaderEditRecord = R"json({
  "ID": "4471000000123001", "Order_No": "WO-2041",
  "Status": {"key": "open", "value": "Open"},
  "Skills": [{"key": "el", "value": "Electrical"}, {"key": "pl", "value": "Plumbing"}],
  "Billable": "true", "Due_Date": "15/03/2026", "Hours": "3.50",
  "Technician_Email": "r.iyer@northwind.example",
  "Site_Phone": {"dial_code": "+91", "value": "+919876543210"},
  "Ticket_Link": {"url": "https://desk.northwind.example/t/88", "title": "Ticket 88", "link_name": "T-88"},
  "Requester": {"first_name": "Meera", "last_name": "Iyer"},
  "Work_Notes": "Replaced the fuse &amp; tested.",
  "Parts": [
    {"ID": "4471000000200001", "Part_No": "F-10", "Quantity": "2", "Part_Kind": {"key": "fuse", "value": "Fuse"}},
    {"ID": "4471000000200002", "Part_No": "C-3", "Quantity": "1", "Part_Kind": {"key": "cable", "value": "Cable"}}]
})json";

/// A bulk edit of several records: rules are never read for it, even malformed ones.
inline constexpr std::string_view kFormReaderBulkEditMeta = R"json({
  "link_name": "Work_Order", "display_name": "Work Order", "has_on_load": false,
  "is_draft_enabled": true,
  "buttons": [{"action_type": 1, "display_name": "Update all", "sequence_number": 1, "link_name": "update",
               "type": 62}],
  "field_layout": [
    {"type": 28, "link_name": "Order", "is_enabled": true, "fields": [
      {"type": 12, "link_name": "Status", "choices": [{"key": "open", "value": "Open"}, {"key": "done", "value": "Done"}]},
      {"type": 10, "link_name": "Due_Date"},
      {"type": 3, "link_name": "Technician_Email"}]}],
  "rules": [{"condition": "broken"}]
})json";

/// A form opened from the lookup field "Device" of the service request: the referenced device
/// form, to which the opening form passes its category, its warranty flag and the contact's
/// last name.
inline constexpr std::string_view kFormReaderLookupMeta = R"json({
  "link_name": "Devices", "display_name": "Device", "form_type": "1", "success_message": "Device added",
  "buttons": [{"action_type": 1, "display_name": "Add device", "sequence_number": 1, "link_name": "submit",
               "type": 62}],
  "field_layout": [
    {"type": 28, "link_name": "Device", "is_enabled": true, "fields": [
      {"type": 1, "link_name": "Serial_No", "display_name": "Serial number", "mandatory": true},
      {"type": 12, "link_name": "Device_Category", "display_name": "Category",
       "choices": [{"key": "repair", "value": "Repair"}, {"key": "install", "value": "Installation"}]},
      {"type": 16, "link_name": "Covered", "display_name": "Covered by warranty"},
      {"type": 29, "link_name": "Owner", "display_name": "Owner", "subfields": [
        {"column_name": "first_name", "display_name": "First name", "link_name": "first_name"},
        {"column_name": "last_name", "display_name": "Last name", "link_name": "last_name"}]},
      {"type": 1, "link_name": "Model", "display_name": "Model"}]}]
})json";

}  // namespace omcore::testing
