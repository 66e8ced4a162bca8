// The captures of the values a lookup field passes into the form opened from it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/core/JSONDictionary.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/form/model/FieldValueSetters.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/lookup/LookupPassParamCapture.h"
#include "omcore/platform/JSON.h"
#include "testing/FormReaderFixture.h"

#include <nlohmann/json.hpp>

namespace omcore {
namespace {

using P = FieldAccessPath;
using Texts = std::vector<std::string>;

// Customer, Unpicked, Sites and Bin carry the lookup flag and Plain does not, so a lookup and an
// ordinary choice of the same type can be compared. Blank has no initial text. Rows starts with
// one default row, whose cells take the initial values "Valve" and "b7".
constexpr const char* kCaptureMeta = R"({"field_layout":[{"type":28,"link_name":"S","fields":[
  {"type":1,"link_name":"Title","initial":"Pump"},
  {"type":1,"link_name":"Blank"},
  {"type":16,"link_name":"Urgent"},
  {"type":12,"link_name":"Customer","is_lookup_field":true,
   "choices":[{"key":"c1","value":"Acme"},{"key":"c2","value":"Globex"}]},
  {"type":12,"link_name":"Unpicked","is_lookup_field":true,"choices":[{"key":"u1","value":"U"}]},
  {"type":12,"link_name":"Plain","choices":[{"key":"p1","value":"P"}]},
  {"type":14,"link_name":"Sites","is_lookup_field":true,
   "choices":[{"key":"s1","value":"North"},{"key":"s2","value":"South"}]},
  {"type":27,"link_name":"Phone","default_country":"in"},
  {"type":29,"link_name":"Person","subfields":[
    {"column_name":"first_name","display_name":"First","link_name":"first_name","initial":"Ada"},
    {"column_name":"last_name","display_name":"Last","link_name":"last_name","initial":"Byron"}]},
  {"type":21,"link_name":"Rows","default_rows":1,"maximum_rows":5,"ref_form":"R","ref_application":"a",
   "fields":[{"type":1,"link_name":"Part","initial":"Valve"},
             {"type":12,"link_name":"Bin","is_lookup_field":true,"choices":[{"key":"b7","value":"Bin 7"}],
              "initial":"b7"}]}]}]})";

// Reads the definition and then sets the values that it does not supply as initials. Unpicked and
// Plain are left without a selection on purpose, because the cases below rely on that.
Form captureForm() {
  const auto meta = JSONDictionary::ifObject(JSON::parse(kCaptureMeta));
  Form form = FormParser().readFormDefinition(std::nullopt, *meta, FormAccessType::liveForm,
                                              testing::FormReaderComponent(), std::nullopt, true)
                  .form;
  // setValueFor returns a changed field and leaves the form as it was, so the result has to be
  // stored back with setField. The name must exist in the form, as the optional is dereferenced
  // unchecked. A failed ASSERT leaves just this lambda, not the calling test.
  const auto put = [&form](const char* name, const InputValues& value) {
    auto changed = setValueFor(*form.getField(name), value);
    ASSERT_TRUE(changed) << name;
    form.setField(*changed);
  };
  SingleSelectChoiceFieldValue customer;
  customer.selectedChoice = Choice("c2", "Globex");
  put("Customer", InputValues::singleSelectChoiceFieldValue(customer));
  MultiSelectChoiceFieldValue sites;
  // Selected in the reverse of the order in the definition, so that "s2,s1" shows the order of
  // selection is kept and not the order of the choices.
  sites.selectedChoices = {Choice("s2", "South"), Choice("s1", "North")};
  put("Sites", InputValues::multiSelectChoiceFieldValue(sites));
  put("Urgent", InputValues::decisionFieldValue(true));
  put("Phone", InputValues::phoneNumberFieldValue("+91", "98765"));
  return form;
}

// Receivers are appended under their source, so naming one source twice gives it two receivers
// instead of replacing the first.
LookupPassParamConfiguration captureMapping(const std::vector<std::pair<P, ParamFieldInfo>>& entries) {
  LookupPassParamConfiguration configuration;
  for (const auto& [source, receiver] : entries) configuration.paramMappingDict[source].push_back(receiver);
  return configuration;
}

// Gives nothing both when the receiver has no value and when its value is not a text. Callers that
// must tell the two apart also check the count in the params map.
std::optional<std::string> capturedText(const LookupPassParamConfiguration& configuration, const P& receiver) {
  const auto found = configuration.getParamValuesDict().find(receiver);
  if (found == configuration.getParamValuesDict().end()) return std::nullopt;
  const auto* text = found->second->getIf<InputValues::Case::textFieldValue>();
  return text ? std::optional<std::string>(text->fieldValue) : std::nullopt;
}

// One source with one receiver, and what each of the two maps should hold afterwards. An empty
// query means the receiver must be absent from the query map, not present with an empty list.
struct CaptureCase {
  const char* name;
  P source;
  bool inQuery;
  std::optional<Texts> query;         // what the query map holds for the receiver
  std::optional<std::string> text;    // the text value set into the opened form
  // Kept apart from text because an unpicked plain choice or a whole composite is stored without
  // being a text.
  bool fieldValue;                    // a value of any kind set into the opened form
};

// The same source often appears twice, once per receiver kind, since the shape depends on both.
// Sites goes to the query as {"s2", "s1"} but to the form as "s2,s1"; the whole Person goes to the
// form as a value, yet gives the query nothing.
TEST(LookupPassParamCapture, EachKindOfSourceIsPassedInItsShape) {
  const Form form = captureForm();
  const P receiver = P::field("Target");
  const std::vector<CaptureCase> cases = {
      {"text to the query", P::field("Title"), true, Texts{"Pump"}, std::nullopt, false},
      {"empty text to the query", P::field("Blank"), true, Texts{""}, std::nullopt, false},
      {"decision to the query", P::field("Urgent"), true, Texts{"true"}, std::nullopt, false},
      {"phone to the query", P::field("Phone"), true, Texts{"+9198765"}, std::nullopt, false},
      {"lookup to the query", P::field("Customer"), true, Texts{"c2"}, std::nullopt, false},
      {"lookup list to the query", P::field("Sites"), true, Texts{"s2", "s1"}, std::nullopt, false},
      {"lookup list to the form", P::field("Sites"), false, std::nullopt, "s2,s1", true},
      {"lookup to the form", P::field("Customer"), false, std::nullopt, "c2", true},
      {"unpicked lookup to the form", P::field("Unpicked"), false, std::nullopt, std::nullopt, false},
      {"unpicked lookup to the query", P::field("Unpicked"), true, std::nullopt, std::nullopt, false},
      {"unpicked plain choice to the form", P::field("Plain"), false, std::nullopt, std::nullopt, true},
      {"text to the form", P::field("Title"), false, std::nullopt, "Pump", true},
      {"composite part to the query", P::compositeField("Person", "last_name"), true, Texts{"Byron"}, std::nullopt,
       false},
      {"whole composite to the query", P::field("Person"), true, std::nullopt, std::nullopt, false},
      {"whole composite to the form", P::field("Person"), false, std::nullopt, std::nullopt, true},
      {"subform column through the template", P::subFormField("Rows", "any", "Part"), true, Texts{"Valve"},
       std::nullopt, false},
      {"unknown field", P::field("Nope"), true, std::nullopt, std::nullopt, false},
  };
  for (const CaptureCase& row : cases) {
    SCOPED_TRACE(row.name);
    // Built anew for each row, so a value left by the row before cannot hide a capture that stored
    // nothing.
    auto configuration = captureMapping({{row.source, ParamFieldInfo{receiver, row.inQuery}}});
    captureLookupPassParamFieldValues(configuration, form);
    const auto& query = configuration.getLookupParamValuesDict();
    if (row.query) {
      ASSERT_EQ(query.count(receiver), 1U);
      EXPECT_EQ(query.at(receiver), *row.query);
    } else {
      EXPECT_EQ(query.count(receiver), 0U);
    }
    EXPECT_EQ(configuration.getParamValuesDict().count(receiver), row.fieldValue ? 1U : 0U);
    // Without an expected text just the count above is checked, so a stored value of another kind
    // is not compared further.
    if (row.text) {
      EXPECT_EQ(capturedText(configuration, receiver), row.text);
    }
  }
}

// Customer feeds a query and a client receiver. The first capture stores "c2" in both; the second
// finds no selection and must leave both as they are, because the setters are not called for an
// empty list of texts.
TEST(LookupPassParamCapture, AnEmptyCaptureKeepsTheEarlierValue) {
  Form form = captureForm();
  const P query = P::field("Q");
  const P client = P::field("C");
  auto configuration = captureMapping({{P::field("Customer"), ParamFieldInfo{query, true}},
                                       {P::field("Customer"), ParamFieldInfo{client, false}}});
  captureLookupPassParamFieldValues(configuration, form);
  SingleSelectChoiceFieldValue none;
  form.setField(*setValueFor(*form.getField("Customer"), InputValues::singleSelectChoiceFieldValue(none)));
  captureLookupPassParamFieldValues(configuration, form);
  EXPECT_EQ(configuration.getLookupParamValuesDict().at(query), Texts{"c2"});
  EXPECT_EQ(capturedText(configuration, client), "c2");
}

// The three sources cover a column named by a subform path, a column named by a bare field path,
// and a name the subform does not have, which must be skipped without an entry.
TEST(LookupPassParamCapture, ASubformRowPassesItsCells) {
  const Form form = captureForm();
  const auto rows = form.getField("Rows");
  ASSERT_TRUE(rows);
  const auto* subform = rows->typeCast<SubFormField>();
  ASSERT_NE(subform, nullptr);
  ASSERT_EQ(subform->getEntries().size(), 1U);
  // Taken from the form that was read, because the row's id is not part of the definition above.
  const std::string row = subform->getEntries().front().entryId;
  auto configuration = captureMapping({{P::subFormField("Rows", row, "Part"), ParamFieldInfo{P::field("A"), true}},
                                       {P::field("Bin"), ParamFieldInfo{P::field("B"), false}},
                                       {P::field("Missing"), ParamFieldInfo{P::field("C"), true}}});
  captureLookupPassParamFieldValuesFor(configuration, *subform, row, std::nullopt);
  EXPECT_EQ(configuration.getLookupParamValuesDict().at(P::field("A")), Texts{"Valve"});
  // Bin is flagged as a lookup in the row's template, so its client receiver gets the key as text
  // and not the choice value itself.
  EXPECT_EQ(capturedText(configuration, P::field("B")), "b7");
  EXPECT_EQ(configuration.getLookupParamValuesDict().count(P::field("C")), 0U);

  // Part is a column that does exist, so the empty maps below can come just from the unknown row
  // id and from the absent subform.
  LookupPassParamConfiguration fresh = captureMapping({{P::field("Part"), ParamFieldInfo{P::field("A"), true}}});
  captureLookupPassParamFieldValuesFor(fresh, *subform, "no-such-row", std::nullopt);
  captureLookupPassParamFieldValuesFor(fresh, std::nullopt, row, std::nullopt);
  EXPECT_TRUE(fresh.getLookupParamValuesDict().empty());
  EXPECT_TRUE(fresh.getParamValuesDict().empty());
}

}  // namespace
}  // namespace omcore
