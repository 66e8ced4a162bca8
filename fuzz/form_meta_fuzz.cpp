// Form metas: the field parser turns a meta's "field_layout" (its sections, their fields and any
// nested entries) into fields, and the form reader turns a whole meta (with an edited record's
// "data" when the input holds one) into a form. Whatever the server sends, parsing must give
// fields or a form, or throw omcore::Error, never anything else, and must finish; the form's own
// operations must then answer for every field it holds. The definition services' reply check reads
// every object too, with and without "data": a definition, or a typed error.
//
// Each input is used twice: as JSON (a meta object, or a bare list of entries), which libFuzzer
// mutates; and as the seed of a generated meta whose entries take every kind code and the keys the
// kinds read, with values of every JSON type, so the kinds' key readers are reached even from
// inputs that are not JSON.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/FuzzChoices.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/form/model/CriteriaCondition.h"
#include "omcore/form/definition/FieldParser.h"
#include "omcore/form/definition/FormLayerParsers.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/formservices/FormDefinitionReply.h"
#include "omcore/platform/Error.h"

namespace {

using omcore::JSON;
using omcore::fuzzing::FuzzChoices;


constexpr std::array<const char*, 71> kFormMetaFuzzKeys = {
    "type", "link_name", "initial", "value", "has_formula", "is_admin_only", "is_hidden", "description",
    "field_column", "user_input", "max_char", "decimal_length", "number_format", "currency_type",
    "currency_display", "currency_symbol", "currency_name", "tools", "font_size", "font_family",
    "allowed_days", "allowed_hours", "time_display_options", "mins_display_interval", "choices",
    "is_lookup_field", "criteria", "criteria_field_types", "param_config", "column_layout",
    "field_select_type", "prod_ref_application", "subfields", "is_map_enabled", "capture_geo_coordinates",
    "section_fields", "is_enabled", "module_name", "service_name", "display_fields", "default_country",
    "allowed_countries", "dial_code", "file_upload_type", "ocr_allowed_file_types", "custom_ocr_models",
    "module_type", "service_type", "image_dimension", "image_input_type", "annotate", "duration",
    "ar_library", "ar_sets", "quva_base_field_type", "quva_dependent_fields", "title_required",
    "column_name", "display_name", "fields", "text", "dynamic_lookup_filter_fields", "default_rows", "ref_form",
    "ref_application", "maximum_rows", "subformrecords", "subform_view_type", "has_on_add_row",
    "is_custom_sorting_enabled", "has_dynamic_picklist"};

constexpr std::array<std::int64_t, 17> kFormMetaFuzzCodes = {1,  4,  8,  10, 11, 12, 14, 16, 17,
                                                             18, 21, 22, 27, 29, 30, 34, 39};

JSON formMetaFuzzValue(FuzzChoices& bytes, int depth);

JSON formMetaFuzzEntry(FuzzChoices& bytes, int depth) {
  JSON entry = JSON::object();
  const std::uint8_t selector = bytes.next();
  entry["type"] = selector < 200 ? JSON(kFormMetaFuzzCodes[selector % kFormMetaFuzzCodes.size()])
                                 : JSON(static_cast<std::int64_t>(bytes.next()) - 10);
  entry["link_name"] = "f" + std::to_string(bytes.next());
  const int keys = bytes.next() % 8;
  for (int i = 0; i < keys; ++i) {
    entry[kFormMetaFuzzKeys[bytes.next() % kFormMetaFuzzKeys.size()]] = formMetaFuzzValue(bytes, depth + 1);
  }
  return entry;
}

JSON formMetaFuzzValue(FuzzChoices& bytes, int depth) {
  const std::uint8_t kind = bytes.next() % (depth > 3 ? 6 : 9);
  switch (kind) {
    case 0: return nullptr;
    case 1: return bytes.next() % 2 == 0;
    case 2: return static_cast<std::int64_t>(bytes.next()) - 64;
    case 3: return static_cast<double>(bytes.next()) / 7.0;
    case 4: {
      static constexpr std::array<const char*, 10> texts = {"", "true", "1,3,x", "in,us", "+44", "Leads",
                                                            "&amp;", "<a href='x'>y</a>", "1234567890", "country"};
      return texts[bytes.next() % texts.size()];
    }
    case 5: return std::string(bytes.next() % 5, static_cast<char>(bytes.next()));
    case 6: {
      JSON list = JSON::array();
      const int count = bytes.next() % 4;
      for (int i = 0; i < count; ++i) list.push_back(formMetaFuzzValue(bytes, depth + 1));
      return list;
    }
    case 7: return formMetaFuzzEntry(bytes, depth + 1);
    default: {
      JSON object = JSON::object();
      object["key"] = formMetaFuzzValue(bytes, depth + 1);
      object["value"] = formMetaFuzzValue(bytes, depth + 1);
      return object;
    }
  }
}

/// One element of a name or address member of a subform record: a part's link name and value,
/// perhaps with a marker that picks the cell's form.
JSON formMetaFuzzCompositeElement(FuzzChoices& bytes) {
  static constexpr std::array<const char*, 6> markers = {"country", "prefix", "latitude", "longitude", "", ""};
  JSON element = JSON::object();
  element["link_name"] = bytes.next() % 4 == 0 ? formMetaFuzzValue(bytes, 4) : JSON("p" + std::to_string(bytes.next() % 4));
  element["value"] = formMetaFuzzValue(bytes, 4);
  const char* marker = markers[bytes.next() % markers.size()];
  if (*marker != '\0') element[marker] = formMetaFuzzValue(bytes, 4);
  return element;
}

/// A record of "subformrecords": an "ID" and members named like the generated link names, with
/// values of every JSON type, the shapes choice, CRM, URL, image and phone cells read, and lists
/// of name or address elements; sometimes wrapped as the "response" the choice cells look into.
JSON formMetaFuzzSubFormRecord(FuzzChoices& bytes) {
  JSON record = JSON::object();
  if (bytes.next() % 8 != 0) record["ID"] = formMetaFuzzValue(bytes, 3);
  const int members = bytes.next() % 6;
  for (int i = 0; i < members; ++i) {
    const std::string name = "f" + std::to_string(bytes.next());
    switch (bytes.next() % 5) {
      case 0: {
        JSON elements = JSON::array();
        const int count = bytes.next() % 4;
        for (int j = 0; j < count; ++j) elements.push_back(formMetaFuzzCompositeElement(bytes));
        record[name] = std::move(elements);
        break;
      }
      case 1: {
        static constexpr std::array<const char*, 6> keys = {"url", "title", "linkname", "src", "link", "key"};
        JSON object = JSON::object();
        const int count = 1 + bytes.next() % 3;
        for (int j = 0; j < count; ++j) object[keys[bytes.next() % keys.size()]] = formMetaFuzzValue(bytes, 3);
        record[name] = std::move(object);
        break;
      }
      case 2: record[name + "_ID"] = formMetaFuzzValue(bytes, 3); [[fallthrough]];
      default: record[name] = formMetaFuzzValue(bytes, 2);
    }
  }
  if (bytes.next() % 6 == 0) {
    JSON wrapped = JSON::object();
    wrapped["ID"] = record.contains("ID") ? record["ID"] : JSON(1);
    wrapped["response"] = std::move(record);
    return wrapped;
  }
  return record;
}

/// A subform entry with its required keys (one sometimes dropped), a row template of generated
/// entries, and records whose members name the template's fields.
JSON formMetaFuzzSubForm(FuzzChoices& bytes, std::size_t position) {
  JSON subForm = JSON::object();
  subForm["type"] = 21;
  subForm["link_name"] = "sub" + std::to_string(position);
  subForm["default_rows"] = static_cast<std::int64_t>(bytes.next() % 16) - 3;
  subForm["ref_form"] = "child";
  subForm["ref_application"] = "app";
  subForm["maximum_rows"] = static_cast<std::int64_t>(bytes.next());
  subForm["subform_view_type"] = formMetaFuzzValue(bytes, 3);
  JSON fields = JSON::array();
  const int count = 1 + bytes.next() % 6;
  for (int i = 0; i < count; ++i) fields.push_back(formMetaFuzzEntry(bytes, 1));
  subForm["fields"] = std::move(fields);
  JSON records = JSON::array();
  const int recordCount = bytes.next() % 5;
  for (int i = 0; i < recordCount; ++i) records.push_back(formMetaFuzzSubFormRecord(bytes));
  subForm["subformrecords"] = std::move(records);
  static constexpr std::array<const char*, 5> required = {"default_rows", "ref_form", "ref_application",
                                                          "maximum_rows", "fields"};
  const std::uint8_t dropped = bytes.next();
  if (dropped < required.size()) subForm.erase(required[dropped]);
  return subForm;
}

JSON formMetaFuzzGenerated(const std::uint8_t* data, std::size_t size) {
  FuzzChoices bytes(data, size);
  JSON layout = JSON::array();
  while (!bytes.done() && layout.size() < 16) {
    if (bytes.next() % 4 == 0) {
      layout.push_back(formMetaFuzzSubForm(bytes, layout.size()));
      continue;
    }
    JSON section = JSON::object();
    section["type"] = 28;
    section["link_name"] = "s" + std::to_string(layout.size());
    JSON fields = JSON::array();
    const int count = 1 + bytes.next() % 6;
    for (int i = 0; i < count; ++i) fields.push_back(formMetaFuzzEntry(bytes, 0));
    section["fields"] = std::move(fields);
    layout.push_back(std::move(section));
  }
  JSON meta = JSON::object();
  meta["field_layout"] = std::move(layout);
  return meta;
}

/// Stands in for the criteria language: refuses some texts, as the real one does.
std::shared_ptr<const omcore::LogicalCondition> formMetaFuzzCriteria(
    const std::string& criteria, const std::map<std::string, omcore::CriteriaDetails, std::less<>>&) {
  if (criteria.size() % 2 == 1) throw omcore::Error(omcore::UsageError{"criteria"});
  return std::make_shared<omcore::QueryCondition>(criteria);
}

void formMetaFuzzParse(const JSON& meta) {
  const JSON* layout = &meta;
  if (meta.is_object()) {
    const auto found = meta.find("field_layout");
    if (found == meta.end()) return;
    layout = &*found;
  }
  if (!layout->is_array()) return;
  std::vector<omcore::JSONDictionary> entries;
  for (const JSON& element : *layout) {
    if (auto entry = omcore::JSONDictionary::ifObject(element)) entries.push_back(*entry);
  }
  for (const omcore::FormAccessType type : {omcore::FormAccessType::liveForm, omcore::FormAccessType::editForm}) {
    for (const bool asAdmin : {false, true}) {
      omcore::FieldParser parser;
      parser.isAdminUser = asAdmin;
      parser.deviceRegionCode = "in";
      if (asAdmin) parser.criteriaParser = formMetaFuzzCriteria;
      try {
        (void)parser.parseAllFieldsV2(entries, type);
      } catch (const omcore::Error&) {
      }
      // The same entries as one section's fields and as a subform's row template.
      try {
        (void)parser.parseFieldsV2(entries, type, asAdmin ? std::optional<std::string>("sub") : std::nullopt);
      } catch (const omcore::Error&) {
      }
    }
  }
}

/// The component every fuzzed form is read for.
class FormMetaFuzzComponent final : public omcore::ComponentProtocol {
 public:
  std::string workSpaceName() const override { return "fuzz"; }
  std::string appLinkName() const override { return "fuzz-app"; }
  std::string linkName() const override { return "Fuzz_Form"; }
  std::optional<std::string> appDisplayname() const override { return std::nullopt; }
  std::string displayName() const override { return "Fuzz"; }
  omcore::ComponentType type() const override { return omcore::ComponentType::form; }
  std::optional<omcore::ComponentOpenUrlInfo> openUrlInfo() const override { return std::nullopt; }
  std::optional<omcore::EnvironmentInfo> environmentInfo() const override { return std::nullopt; }
};

/// Stands in for the rules layer: files each rule under the field its "field" member names, and
/// refuses an entry whose "condition" is not a text, as the real reader refuses malformed rules.
omcore::FormRules formMetaFuzzRules(const std::vector<omcore::JSONDictionary>& entries, const omcore::Form& form) {
  omcore::FormRules rules;
  for (const omcore::JSONDictionary& entry : entries) {
    if (entry.hasValue("condition") && !entry.text("condition")) throw omcore::Error(omcore::UsageError{"rule"});
    const auto field = entry.text("field");
    if (field && form.getField(*field)) {
      rules[omcore::FieldAccessPath::field(*field)].taskFieldsAccessPath.push_back(omcore::FieldAccessPath::field(*field));
    }
  }
  return rules;
}

/// Asks the form everything a caller may ask about each of its fields.
void formMetaFuzzUseForm(const omcore::Form& form) {
  for (std::size_t i = 0; i < form.fields().size(); ++i) {
    const omcore::Field& field = form.fields()[i];
    const omcore::FieldAccessPath path = omcore::FieldAccessPath::field(field->linkName());
    if (!form.getFieldAndIndex(path)) std::abort();  // every top-level field is indexed
    (void)form.getValue(static_cast<std::int64_t>(i));
    (void)form.getLookupFieldAccessPath(path);
    (void)form.hasRule(path);
    (void)omcore::Form::createInputValue("a,b &amp; +4915112345678", field, std::string_view("country"));
  }
  (void)form.isOfflineCapable();
  (void)form.getCompositeField();
  (void)form.getMediaFields();
}

/// The definition services' reply check: a reply gives its definition (and an edit's record), or
/// one of the typed errors, with and without a "data" member.
void formMetaFuzzCheckReply(const JSON& input) {
  const auto reply = omcore::JSONDictionary::ifObject(input);
  if (!reply) return;
  const omcore::Error error = omcore::FormDefinitionReply::replyError(*reply);
  (void)error.what();
  JSON withoutData = input;
  withoutData.erase("data");
  JSON withData = input;
  if (!withData.contains("data")) withData["data"] = JSON::object();
  for (const JSON* variant : {&withoutData, &withData}) {
    const auto checked = omcore::JSONDictionary::ifObject(*variant);
    try {
      (void)omcore::FormDefinitionReply::meta(*checked);
    } catch (const omcore::Error&) {
    }
    try {
      (void)omcore::FormDefinitionReply::recordAndMeta(*checked);
    } catch (const omcore::Error&) {
    }
  }
}

void formMetaFuzzReadWhole(const JSON& input) {
  if (!input.is_object()) return;
  formMetaFuzzCheckReply(input);
  const auto meta = omcore::JSONDictionary::ifObject(input.contains("meta") ? input["meta"] : input);
  if (!meta) return;
  std::optional<omcore::JSONDictionary> record;
  if (input.contains("data")) record = omcore::JSONDictionary::ifObject(input["data"]);
  const FormMetaFuzzComponent component;
  for (const omcore::FormAccessType type : {omcore::FormAccessType::liveForm, omcore::FormAccessType::editForm,
                                            omcore::FormAccessType::bulkEditForm}) {
    try {
      const omcore::FormReading reading = omcore::FormParser().readFormDefinition(
          type == omcore::FormAccessType::editForm ? record : std::nullopt, *meta, type, component, std::nullopt, true);
      formMetaFuzzUseForm(reading.form);
    } catch (const omcore::Error&) {
    }
  }
  // The whole road once: the promise either rejects at once or delivers the form.
  const auto promise = omcore::FormParser().parseFormJSON(record, *meta, omcore::FormAccessType::editForm, component,
                                                          std::nullopt, true);
  try {
    (void)promise.wait();
  } catch (const omcore::Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const omcore::Data bytes(data, data + size);
  const JSON json = omcore::detail::decodeJSON(bytes);
  static const bool rulesInstalled = [] {
    omcore::FormLayerParsers parsers = omcore::installedFormLayerParsers();
    parsers.ruleParser = formMetaFuzzRules;
    omcore::installFormLayerParsers(std::move(parsers));
    return true;
  }();
  (void)rulesInstalled;
  if (!json.is_discarded()) {
    formMetaFuzzParse(json);
    formMetaFuzzReadWhole(json);
  }
  const JSON generated = formMetaFuzzGenerated(data, size);
  formMetaFuzzParse(generated);
  formMetaFuzzReadWhole(generated);
  return 0;
}
