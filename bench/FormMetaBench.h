#pragma once
// Form metas of a given number of fields, as the platform sends them: sections of 25 fields of the
// common kinds (texts, numbers, dates, choices with options, decision boxes, e-mail, phone), with
// buttons and form-level settings, and the forms the form reader makes of them. Shared by the form
// and workflow benchmarks.

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "omcore/core/JSONDictionary.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/form/model/Form.h"
#include "omcore/platform/JSON.h"
#include "testing/FormReaderFixture.h"

namespace omcore::bench {

inline omcore::JSON benchFormMetaField(std::size_t index) {
  const std::string linkName = "Field_" + std::to_string(index);
  omcore::JSON field = {{"link_name", linkName}, {"display_name", "Field " + std::to_string(index)},
                        {"field_column", 1 + index % 2}, {"mandatory", index % 7 == 0}};
  switch (index % 8) {
    case 0: field["type"] = 1; field["max_char"] = 255; field["initial"] = "value " + std::to_string(index); break;
    case 1: field["type"] = 5; field["decimal_length"] = 0; field["number_format"] = 1; break;
    case 2: field["type"] = 10; break;
    case 3:
      field["type"] = 12;
      field["choices"] = omcore::JSON::array();
      for (int option = 0; option < 6; ++option) {
        field["choices"].push_back({{"key", "k" + std::to_string(option)}, {"value", "Option " + std::to_string(option)}});
      }
      break;
    case 4: field["type"] = 16; field["initial"] = "true"; break;
    case 5: field["type"] = 3; field["unique"] = true; break;
    case 6: field["type"] = 2; break;
    default:
      field["type"] = 15;
      field["choices"] = {{{"key", "a"}, {"value", "Alpha"}}, {{"key", "b"}, {"value", "Beta"}}};
      break;
  }
  return field;
}

/// The meta text of a form of `fieldCount` fields (sections not counted).
inline std::string benchFormMetaText(std::size_t fieldCount) {
  omcore::JSON layout = omcore::JSON::array();
  for (std::size_t start = 0; start < fieldCount; start += 25) {
    omcore::JSON section = {{"type", 28}, {"link_name", "Section_" + std::to_string(start / 25)}, {"is_enabled", true}};
    section["fields"] = omcore::JSON::array();
    for (std::size_t index = start; index < fieldCount && index < start + 25; ++index) {
      section["fields"].push_back(benchFormMetaField(index));
    }
    layout.push_back(std::move(section));
  }
  omcore::JSON meta = {{"link_name", "Bench_Form"}, {"display_name", "Bench form"}, {"time_zone", "Europe/Berlin"},
                       {"date_format", "dd-MMM-yyyy"}, {"success_message", "Saved"}, {"form_layout", 2},
                       {"is_draft_enabled", true}};
  meta["buttons"] = {{{"action_type", 1}, {"display_name", "Submit"}, {"sequence_number", 1}, {"link_name", "submit"},
                      {"type", 62}},
                     {{"action_type", 2}, {"display_name", "Reset"}, {"sequence_number", 2}, {"link_name", "reset"},
                      {"type", 63}}};
  meta["field_layout"] = std::move(layout);
  return omcore::JSON{{"code", 3000}, {"meta", std::move(meta)}}.dump();
}

/// The form the form reader makes of `benchFormMetaText(fieldCount)`, opened to add a record.
inline omcore::Form benchReadForm(std::size_t fieldCount) {
  const std::string text = benchFormMetaText(fieldCount);
  const auto reply = omcore::JSONParserUtil::jsonDictionary(omcore::Data(text.begin(), text.end()));
  return omcore::FormParser()
      .readFormDefinition(std::nullopt, reply->jsonDictionary("meta"), omcore::FormAccessType::liveForm,
                          omcore::testing::FormReaderComponent("bench", "bench-app", "Bench_Form"), std::nullopt, true)
      .form;
}

}  // namespace omcore::bench
