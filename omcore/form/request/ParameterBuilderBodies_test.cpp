/*
 * Checks the JSON bodies and query parameters that ParameterBuilder and LookupParameterBuilder
 * make from a form, its mode and its lookup context. Small helpers build the form, the location,
 * the expected query list and the lookup context; the tests feed them in and compare the result
 * with a literal. Query lists are compared in order, so moving a parameter fails a test. Lookup
 * parameters also depend on the environment held by the shared SDKManager, so the tests that set
 * it run in a fixture that clears it again.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/core/SDKManager.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/FieldValueSetters.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/form/request/LookupParameterBuilder.h"
#include "omcore/form/request/ParameterBuilder.h"
#include "omcore/platform/Error.h"
#include "testing/RuleFixture.h"
#include "testing/TestFrameworkDelegate.h"

namespace omcore {
namespace {

using testing::ruleFixtureBase;
using CommonError = MintaraError::CommonError;
using RequestError = MintaraError::RequestError;

Field textField(std::string linkName, std::string value, FieldType type = FieldType::singleLine) {
  auto base = ruleFixtureBase(type, std::move(linkName));
  Field field = type == FieldType::formula ? Field(FormulaField(std::move(base))) : Field(SingleLineField(std::move(base)));
  return setValue(field, std::move(value), false);
}

// The shared form of these tests: name is plain text and total is a formula. That pair tells the
// bodies apart, since a submit body leaves the formula out while the script body sends it as
// "total":"3". The mode is set after construction because the constructor call here does not take
// it.
Form ordersForm(FormAccessType mode, bool locationEnabled = false) {
  FormSettings settings;
  settings.isGeoLocationEnabled = locationEnabled;
  Form form("acme", "shop", "orders", {textField("name", "Ann"), textField("total", "3", FieldType::formula)}, settings);
  form.formType = mode;
  return form;
}

using Ids = std::vector<std::string>;

Location at(double latitude, double longitude) {
  Location location;
  location.latitude = latitude;
  location.longitude = longitude;
  return location;
}

TEST(SubmitBody, CriteriaAndRefusals) {
  struct Case {
    std::string name;
    FormAccessType mode;
    std::optional<std::string> recordLinkId;
    Ids recordIds;
    std::optional<std::string> criteria;  // absent: no key
    bool refused = false;
  };
  // Record ids, when given, become one comparison each, joined by "|| " with no space before it.
  // This holds for a live form too, so the ids decide and not the bulk mode. The single record id
  // counts in edit mode but not in live or lookup mode. Bulk edit without ids is refused, since a
  // body without criteria would not say which records it means. Ids that are empty or hold spaces
  // or brackets are refused because their text becomes part of the expression.
  const std::vector<Case> cases{
      {"bulk, three ids", FormAccessType::bulkEditForm, std::nullopt, {"a", "b", "c"}, "(ID == a|| ID == b|| ID == c)"},
      {"bulk, one id", FormAccessType::bulkEditForm, std::nullopt, {"a"}, "(ID == a)"},
      {"ids on a form that is no bulk edit", FormAccessType::liveForm, std::nullopt, {"a", "b"}, "(ID == a|| ID == b)"},
      {"edit", FormAccessType::editForm, "4711", {}, "(ID == 4711)"},
      {"edit without a record", FormAccessType::editForm, std::nullopt, {}, std::nullopt},
      {"live form with a record id", FormAccessType::liveForm, "4711", {}, std::nullopt},
      {"lookup form", FormAccessType::lookupForm, "4711", {}, std::nullopt},
      {"bulk without ids", FormAccessType::bulkEditForm, std::nullopt, {}, std::nullopt, true},
      {"bulk with a widening id", FormAccessType::bulkEditForm, std::nullopt, {"a", "1) || (ID != 0"}, std::nullopt, true},
      {"bulk with an empty id", FormAccessType::bulkEditForm, std::nullopt, {"a", ""}, std::nullopt, true},
      {"edit with an empty id", FormAccessType::editForm, "", {}, std::nullopt, true},
      {"edit with a widening id", FormAccessType::editForm, "1) || (ID != 0", {}, std::nullopt, true},
      {"edit with a space", FormAccessType::editForm, "12 ", {}, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The four values are the single record id, the list of ids, the form, and a flag that is true
    // in this file just for the script body.
    const ParameterBuilder builder{c.recordLinkId, c.recordIds, ordersForm(c.mode), false};
    if (c.refused) {
      try {
        builder.constructSubmitJSON();
        ADD_FAILURE() << "a body was built";
      } catch (const Error& error) {
        EXPECT_EQ(error, CommonError::requestError(RequestError::invalidRequest));
      }
      continue;
    }
    const auto body = builder.constructSubmitJSON();
    if (c.criteria) {
      // value() with a null default turns a missing key into a plain mismatch, where at() would
      // throw and end the test.
      EXPECT_EQ(body.value("criteria", JSON()), *c.criteria);
    } else {
      EXPECT_FALSE(body.contains("criteria"));
    }
  }
}

TEST(SubmitBody, LocationDraftAndResult) {
  struct Case {
    std::string name;
    bool locationEnabled;
    std::optional<Location> location;
    DraftInfo draft;
    std::string expected;
  };
  const Location device = at(12.5, 77.25);
  // The location is written when the form setting is on and a location was taken; either one alone
  // leaves omgeo_location out. It is one string, latitude first, where 12.3456789 becomes
  // 12.345679 and 80 becomes 80.0. The draft id needs the second DraftInfo flag and an id: (false,
  // true, "d9") writes om_draft_id, while (true, false, "d9") and (true, true, none) do not.
  const std::vector<Case> cases{
      {"plain", false, std::nullopt, {}, R"({"data":{"name":"Ann"},"result":{"message":true,"tasks":true}})"},
      {"with location and draft", true, device, DraftInfo(false, true, "d9"),
       R"({"data":{"name":"Ann","omgeo_location":"12.5,77.25"},"result":{"message":true,"tasks":true},"om_draft_id":"d9"})"},
      {"float precision", true, at(12.3456789, 80), {},
       R"({"data":{"name":"Ann","omgeo_location":"12.345679,80.0"},"result":{"message":true,"tasks":true}})"},
      {"location switched on, none taken", true, std::nullopt, {},
       R"({"data":{"name":"Ann"},"result":{"message":true,"tasks":true}})"},
      {"location switched off", false, device, DraftInfo(true, false, "d9"),
       R"({"data":{"name":"Ann"},"result":{"message":true,"tasks":true}})"},
      {"drafts on without a draft id", false, std::nullopt, DraftInfo(true, true, std::nullopt),
       R"({"data":{"name":"Ann"},"result":{"message":true,"tasks":true}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = ordersForm(FormAccessType::liveForm, c.locationEnabled);
    form.geoLocation = c.location;
    form.draftInfo = c.draft;
    const ParameterBuilder builder{std::nullopt, {}, form, false};
    EXPECT_EQ(builder.constructSubmitJSON(), JSON::parse(c.expected));
  }
}

TEST(KanbanAndScriptBodies, OneFieldAndTheRecordId) {
  const ParameterBuilder edit{"4711", {}, ordersForm(FormAccessType::editForm), false};
  EXPECT_EQ(edit.constructKanbanSubmitJson("name"),
            JSON::parse(R"j({"data":{"name":"Ann"},"criteria":"(ID == 4711)","result":{"message":true,"tasks":true}})j"));
  // An unknown link name leaves out the data key altogether instead of writing an empty object;
  // criteria and result stay.
  EXPECT_EQ(edit.constructKanbanSubmitJson("missing"),
            JSON::parse(R"j({"criteria":"(ID == 4711)","result":{"message":true,"tasks":true}})j"));
  const ParameterBuilder live{std::nullopt, {}, ordersForm(FormAccessType::liveForm), false};
  EXPECT_EQ(live.constructKanbanSubmitJson("name"),
            JSON::parse(R"({"data":{"name":"Ann"},"result":{"message":true,"tasks":true}})"));
  // The Kanban body is as strict about the record id as the submit body, because both put it into
  // criteria.
  const ParameterBuilder widening{"1) || (ID != 0", {}, ordersForm(FormAccessType::editForm), false};
  EXPECT_THROW(widening.constructKanbanSubmitJson("name"), Error);

  struct Case {
    std::optional<std::string> recordLinkId;
    std::string expected;
  };
  // The formula total is sent here and there is no result key. An empty record id counts as none,
  // so both give a body without ID.
  const std::vector<Case> cases{
      {"4711", R"({"data":{"name":"Ann","total":"3"},"ID":"4711"})"},
      {"", R"({"data":{"name":"Ann","total":"3"}})"},
      {std::nullopt, R"({"data":{"name":"Ann","total":"3"}})"},
      // Not criteria: the script run names its record as it is.
      {"a b", R"({"data":{"name":"Ann","total":"3"},"ID":"a b"})"},
  };
  for (const auto& c : cases) {
    const ParameterBuilder script{c.recordLinkId, {}, ordersForm(FormAccessType::editForm), true};
    EXPECT_EQ(script.constructSorlaJSON(), JSON::parse(c.expected)) << c.recordLinkId.value_or("<none>");
  }
}

TEST(OfflineBody, EntriesInOrderWithTheirLocations) {
  OfflineSubmitModel empty{FormAccessType::liveForm, ordersForm(FormAccessType::liveForm, true), {}, {}, {}};
  EXPECT_EQ(ParameterBuilder::constructOfflineSubmitJSON(empty),
            JSON::parse(R"({"data":[],"result":{"message":true,"tasks":true}})"));

  // Entries and locations are paired by position, and here three entries meet two locations. The
  // first has its own, the second an explicit none, and the third lies beyond the end of the list.
  // The formula in the first entry is dropped as in a normal submit.
  OfflineSubmitModel model{FormAccessType::liveForm,
                           ordersForm(FormAccessType::editForm, true),
                           {{textField("name", "Ann"), textField("total", "1", FieldType::formula)},
                            {textField("name", "Bob")},
                            {textField("name", "Cy")}},
                           {"1", "2", "3"},
                           {at(12.5, 77.25), std::nullopt}};
  // The third entry's location is missing from the list: it has none.
  EXPECT_EQ(ParameterBuilder::constructOfflineSubmitJSON(model),
            JSON::parse(R"({"data":[{"name":"Ann","omgeo_location":"12.5,77.25"},{"name":"Bob"},{"name":"Cy"}],)"
                        R"("result":{"message":true,"tasks":true}})"));
  // With the setting off, the first location is still in the model but is not written: the form
  // setting rules over the stored data.
  model.form = ordersForm(FormAccessType::liveForm, false);
  EXPECT_EQ(ParameterBuilder::constructOfflineSubmitJSON(model)["data"][0], JSON::parse(R"({"name":"Ann"})"));
}

// The model and its form disagree on the mode here, edit against live. Rows carry row_action just
// when the form being encoded is in edit mode, so finding it in the result shows that the model's
// mode was used. The row has no cells, which gives qty its default "".
TEST(OfflineBody, EntriesFollowTheModelsMode) {
  SubFormField items(ruleFixtureBase(FieldType::subForm, "items"));
  items.fields.emplace_back(SingleLineField(ruleFixtureBase(FieldType::singleLine, "qty")));
  items.appendEntry(SubFormEntry(SubFormEntryType::update, "r1", {}, {}, {}));
  const OfflineSubmitModel model{FormAccessType::editForm, ordersForm(FormAccessType::liveForm), {{Field(items)}}, {"1"}, {{}}};
  EXPECT_EQ(ParameterBuilder::constructOfflineSubmitJSON(model)["data"][0]["items"],
            JSON::parse(R"([{"row_action":"update","ID":"r1","qty":""}])"));
}

std::vector<URLQueryItem> queryItems(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  std::vector<URLQueryItem> list;
  for (const auto& [name, value] : pairs) list.push_back({name, value});
  return list;
}

// The child parameters show the shop and orders of FormInfo; catalog and customers turn up in none
// of the expected lists. Leaving the environment empty lets the shared SDKManager supply it.
LookUpAPIConfiguration lookupContext(FieldAccessPath path, std::vector<LookUpAPIAdapter> hops,
                                     std::optional<EnvironmentInfo> environment = std::nullopt) {
  return LookUpAPIConfiguration("catalog", "", "customers", FormAccessType::lookupForm,
                                FormInfo("orders", "Orders", "shop", "acme", std::nullopt, environment), std::move(path),
                                std::nullopt, "u1", {}, std::move(hops), std::nullopt);
}

TEST(FormContextParameters, ByMode) {
  struct Case {
    std::string name;
    FormAccessType mode;
    std::optional<std::string> view;
    std::optional<std::string> record;
    std::vector<URLQueryItem> expected;
  };
  // The mode decides whether the view and record are used: a view add form takes the view, an edit
  // form takes both. An edit form without a record drops the view as well, so the two go together.
  // A lookup without a context gives an empty list, without even formAccessType.
  const std::vector<Case> cases{
      {"live", FormAccessType::liveForm, "All_Orders", "7", queryItems({{"formAccessType", "1"}})},
      {"view add", FormAccessType::viewAddForm, "All_Orders", "7", queryItems({{"formAccessType", "2"}, {"viewLinkName", "All_Orders"}})},
      {"edit", FormAccessType::editForm, "All_Orders", "7",
       queryItems({{"formAccessType", "3"}, {"viewLinkName", "All_Orders"}, {"ID", "7"}})},
      {"edit without a record", FormAccessType::editForm, "All_Orders", std::nullopt, queryItems({{"formAccessType", "3"}})},
      {"bulk edit", FormAccessType::bulkEditForm, std::nullopt, "7", queryItems({{"formAccessType", "4"}})},
      {"unknown", FormAccessType::unknownForm, "All_Orders", "7", queryItems({{"formAccessType", "0"}})},
      {"lookup without a context", FormAccessType::lookupForm, "All_Orders", "7", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParameterBuilder::constructFormMetaParams(ordersForm(c.mode), std::nullopt, c.view, c.record).queryItems(),
              c.expected);
  }
  // With a context, the lookup's own parameters come first and formAccessType 5 last; the view v
  // and the record 7 are ignored. The app name stays plain because neither the descriptor nor a
  // shared manager names an environment.
  EXPECT_EQ(ParameterBuilder::constructFormMetaParams(ordersForm(FormAccessType::lookupForm),
                                                      lookupContext(FieldAccessPath::field("customer"), {}), "v", "7")
                .queryItems(),
            queryItems({{"baseAccessType", "1"}, {"childFormAccessType", "1"}, {"childAppLinkName", "shop"},
                   {"childFormLinkName", "orders"}, {"childFieldLabelName", "customer"}, {"om_lookupCount", "0"},
                   {"formAccessType", "5"}}));
}

// The shared SDKManager outlives a single test. Left in place, its environment would add a suffix
// such as -stage to app names that other tests expect plain, for instance those in
// FormContextParameters.
class LookupParameters : public ::testing::Test {
 protected:
  void TearDown() override { SDKManager::setShared(nullptr); }
  void selectEnvironment(std::optional<Environment> environment) {
    auto host = std::make_shared<testing::TestFrameworkDelegate>();
    host->setEnvironment(environment);
    SDKManager::setShared(std::make_shared<SDKManager>(host));
  }
};

TEST_F(LookupParameters, ExactOrderForNoHopsAStageHostAndTwoHops) {
  SDKManager::setShared(nullptr);
  EXPECT_EQ(LookupParameterBuilder::getParameters(lookupContext(FieldAccessPath::field("customer"), {}), false).queryItems(),
            queryItems({{"baseAccessType", "1"}, {"childFormAccessType", "1"}, {"childAppLinkName", "shop"},
                   {"childFormLinkName", "orders"}, {"childFieldLabelName", "customer"}, {"om_lookupCount", "0"}}));

  // Three inputs change together: the stage host, a path into row r9 of a subform, and the flag
  // set to true. The app becomes shop-stage, lookupFieldName and isFromSubForm come in ahead of
  // it, and the path splits into the label items and the subform field product. The row id r9
  // itself is not sent.
  selectEnvironment(Environment::stage);
  EXPECT_EQ(LookupParameterBuilder::getParameters(
                lookupContext(FieldAccessPath::subFormField("items", "r9", "product"), {}), true)
                .queryItems(),
            queryItems({{"baseAccessType", "1"}, {"childFormAccessType", "1"}, {"lookupFieldName", "ID"},
                   {"isFromSubForm", "true"}, {"childAppLinkName", "shop-stage"}, {"childFormLinkName", "orders"},
                   {"childFieldLabelName", "items"}, {"childSubformField", "product"}, {"om_lookupCount", "0"}}));

  selectEnvironment(Environment::production);
  const std::vector<LookUpAPIAdapter> hops{
      {"crm", FieldAccessPath::field("vendor"), "purchases", FormAccessType::editForm},
      {"crm", FieldAccessPath::subFormField("lines", "r1", "part"), "suppliers", FormAccessType::viewAddForm},
      {"erp", FieldAccessPath::compositeField("addr", "city"), "sites", FormAccessType::liveForm},
  };
  // baseAccessType 3 matches the first hop's edit form and childFormAccessType 2 the second hop's
  // view add form. Hop parameters are numbered from 1. A plain field hop repeats its name, vendor,
  // as label and as subform field, while a subform hop gives lines and part. The starting path is
  // composite, and childFieldLabelName is missing from the list. Production adds its suffix too.
  EXPECT_EQ(LookupParameterBuilder::getParameters(
                lookupContext(FieldAccessPath::compositeField("name", "first"), {hops[0], hops[1]}), false)
                .queryItems(),
            queryItems({{"baseAccessType", "3"}, {"childFormAccessType", "2"}, {"childAppLinkName", "shop-production"},
                   {"childFormLinkName", "orders"}, {"om_lookupCount", "2"}, {"om_childlabelname_1", "vendor"},
                   {"om_childsubformfield_1", "vendor"}, {"om_childformname_1", "purchases"},
                   {"om_childappname_1", "crm-production"}, {"om_childlabelname_2", "lines"},
                   {"om_childsubformfield_2", "part"}, {"om_childformname_2", "suppliers"},
                   {"om_childappname_2", "crm-production"}}));
  // A composite hop gives only its form and app; the descriptor's environment wins over the host's.
  EXPECT_EQ(LookupParameterBuilder::getParameters(lookupContext(FieldAccessPath::field("c"), {hops[2]},
                                                                EnvironmentInfo{Environment::development, std::nullopt}),
                                                  false)
                .queryItems(),
            queryItems({{"baseAccessType", "1"}, {"childFormAccessType", "1"}, {"childAppLinkName", "shop-development"},
                   {"childFormLinkName", "orders"}, {"childFieldLabelName", "c"}, {"om_lookupCount", "1"},
                   {"om_childformname_1", "sites"}, {"om_childappname_1", "erp-development"}}));
}

// Filter values come from where the dependent field itself sits: the main form for a plain path,
// the same row for a subform path.
TEST(DependentFieldParameters, MainFormAndTheSameSubformRow) {
  SubFormField items(ruleFixtureBase(FieldType::subForm, "items"));
  items.fields.emplace_back(SingleLineField(ruleFixtureBase(FieldType::singleLine, "region")));
  items.fields.emplace_back(DropdownField(ruleFixtureBase(FieldType::dropdown, "product")));
  // region holds three different values, south and north in the rows and west in the main form, so
  // the result shows which one was read.
  items.appendEntry(SubFormEntry(SubFormEntryType::add, "r1",
                                 {{FieldAccessPath::subFormField("items", "r1", "region"), TextFieldValue("south")}}, {}, {}));
  items.appendEntry(SubFormEntry(SubFormEntryType::add, "r2",
                                 {{FieldAccessPath::subFormField("items", "r2", "region"), TextFieldValue("north")}}, {}, {}));
  CheckboxField tags(ruleFixtureBase(FieldType::checkbox, "tags"));
  tags.fieldValue.selectedChoices = {Choice("a", "A"), Choice("b", "B")};
  Form form("acme", "shop", "orders", {textField("region", "west"), Field(tags), Field(items)});

  DropdownField product(ruleFixtureBase(FieldType::dropdown, "product"));
  // The parameters follow this order and not that of the form's fields. No field is called
  // missing, and it is skipped without an error.
  product.filterFields = {"tags", "missing", "region"};
  EXPECT_EQ(ParameterBuilder::getDependentFieldParameters(product, FieldAccessPath::field("product"), form).queryItems(),
            queryItems({{"tags", "a,b"}, {"region", "west"}}));
  // tags is no column of the subform and is not borrowed from the main form, so the region of row
  // r2 is all that remains.
  EXPECT_EQ(ParameterBuilder::getDependentFieldParameters(product, FieldAccessPath::subFormField("items", "r2", "product"), form)
                .queryItems(),
            queryItems({{"region", "north"}}));
  EXPECT_TRUE(ParameterBuilder::getDependentFieldParameters(product, FieldAccessPath::subFormField("items", "r9", "product"), form)
                  .queryItems()
                  .empty());
  EXPECT_TRUE(ParameterBuilder::getDependentFieldParameters(product, FieldAccessPath::compositeField("region", "x"), form)
                  .queryItems()
                  .empty());
}

TEST(SearchCriteria, SimpleAndAdvancedForms) {
  IntegrationSearchCriteria plain("city", "Pune");
  IntegrationSearchCriteria filtered("status", "");
  // Zero is a set filter, not the lack of one: the advanced form below writes it as the string
  // "0".
  filtered.searchFilter = 0;
  IntegrationSearchCriteria full("amount", "10");
  full.searchFilter = 3;
  full.formComponentID = "c7";
  EXPECT_EQ(ParameterBuilder::searchCriteriaDictionary({plain, filtered}),
            JSON::parse(R"([{"labelName":"city","value":"Pune"},{"labelName":"status","value":""}])"));
  EXPECT_EQ(ParameterBuilder::searchCriteriaDictionary({}), JSON::array());
  // Each criterion has its own shape. Without a filter it stays labelName and value; with one it
  // changes to fieldLinkName and search_filter, with search_value for the text 10 but not for the
  // empty text, and formComponentID when that is set.
  EXPECT_EQ(ParameterBuilder::searchCriteriaAdvancedLookup({plain, filtered, full}),
            JSON::parse(R"({"criteria":[{"labelName":"city","value":"Pune"},)"
                        R"({"search_filter":"0","fieldLinkName":"status"},)"
                        R"({"search_filter":"3","search_value":"10","formComponentID":"c7","fieldLinkName":"amount"}]})"));
  EXPECT_EQ(ParameterBuilder::searchCriteriaAdvancedLookup({}), JSON::parse(R"({"criteria":[]})"));
}

}  // namespace
}  // namespace omcore
