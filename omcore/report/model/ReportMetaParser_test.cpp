/*
 * Checks how report metadata is read, from one large fixture that covers the whole result down to
 * small cases for single rules. Most tests start from the smallest JSON that parses, add, spoil or
 * erase a key, and compare the parsed value or the thrown error. The tests of columns and
 * conditional formats call those readers directly, so their JSON holds just the keys of one column
 * or rule. Case tables put their input into `SCOPED_TRACE`, so a failure names its row.
 */
#include "omcore/report/model/ReportMetaParser.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>

#include "omcore/app/ReportInfo.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/TaggedUnion.h"
#include "testing/Await.h"
#include "testing/ReportMetaFixture.h"

namespace omcore {
namespace {

// The parser takes two things from this component: the notification flag, which tests vary, and
// the workspace "acme", which the fixture test expects again in a column's parent application.
std::shared_ptr<const ComponentProtocol> metaParserTestComponent(bool notificationEnabled = false) {
  return std::make_shared<const ReportInfo>(std::nullopt, "acme", "orders", "All_Orders", ComponentType::report,
                                            std::nullopt, std::nullopt, notificationEnabled, std::nullopt);
}

// These four keys are the ones the top level cannot do without. Each call returns a fresh object,
// so a test may change its copy freely.
nlohmann::ordered_json metaParserTestMinimal() {
  return nlohmann::ordered_json::parse(
      R"({"linkname":"r","displayname":"R","customrecordsummary":false,"permissions":{}})");
}

// Builds a new parser per call, so the number-format switch has its default value in these tests.
ReportMeta metaParserTestParse(const nlohmann::ordered_json& meta, bool notificationEnabled = false) {
  return ReportMetaParser(metaParserTestComponent(notificationEnabled)).reportMeta(JSONDictionary(meta));
}

// Only the error matters here, so the parsed value is discarded. Callers assert that an error
// exists before they look at it.
std::optional<Error> metaParserTestFailure(const nlohmann::ordered_json& meta) {
  return testing::thrownError([&] { (void)metaParserTestParse(meta); });
}

// The expected values mirror `kReportMetaFixture`, so a change to that JSON must be matched here.
TEST(ReportMetaParser, TheFixtureParsesIntoTheWholeMetadata) {
  const auto meta = metaParserTestParse(nlohmann::ordered_json::parse(testing::kReportMetaFixture));

  EXPECT_FALSE(meta.isIntegrationReport);
  // The component's flag is false in this test, so true can only come from the JSON.
  EXPECT_TRUE(meta.notificationsActive);
  EXPECT_EQ(meta.baseFormLinkName, "Order_Form");
  EXPECT_EQ(meta.baseFormDisplayName, "Order Form");
  EXPECT_EQ(meta.addRecordTitle, "New order");
  EXPECT_EQ(meta.editRecordTitle, "Change order");
  EXPECT_EQ(meta.linkName, "All_Orders");
  EXPECT_EQ(meta.displayName, "All Orders");
  EXPECT_EQ(meta.totalRecords, 1342);
  EXPECT_TRUE(meta.hasCustomRecordSummary);
  // The field is optional, so this also proves that the key was read: an empty optional does not
  // equal false.
  EXPECT_EQ(meta.hasPrintTemplate, false);
  EXPECT_TRUE(meta.displayGroupCount);
  Permissions permissions;
  // The two permissions not named, bulk edit and delete, are expected to stay false.
  permissions.add = permissions.edit = permissions.duplicate = permissions.export_ = true;
  EXPECT_EQ(meta.permissions, permissions);
  EXPECT_EQ(meta.viewType, ViewType::report);
  EXPECT_EQ(meta.timeZone, "Europe/Berlin");
  EXPECT_EQ(meta.dateFormat, "dd-MMM-yyyy");
  EXPECT_EQ(meta.customMessages,
            (std::map<std::string, std::string>{{"no_records", "No orders yet"}, {"delete_confirm", "Delete the order?"}}));
  EXPECT_TRUE(meta.hasAggregateSummary);
  EXPECT_EQ(meta.recordComments, (ReportMeta::RecordComments{true, false}));
  // Stops the test here if the settings were rejected, because the lines below dereference the
  // optional.
  ASSERT_TRUE(meta.mapCompInfo.has_value());
  EXPECT_EQ(meta.mapCompInfo->latitude, 52.52);
  EXPECT_EQ(meta.mapCompInfo->longitude, 13.405);
  EXPECT_EQ(meta.mapCompInfo->radius, 25);
  EXPECT_EQ(meta.mapCompInfo->unit, MapUnit::KiloMeter);
  EXPECT_TRUE(meta.mapCompInfo->isCustomLocation);
  // The constructor takes margin, orientation and page size in this order, which differs from the
  // order in which the JSON reader checks the keys.
  EXPECT_EQ(meta.exportConfig, MetaExportConfig("10", PDFOrientation::landscape, "A4"));

  // Columns: one of each kind, in the server's order.
  using enum ColumnType;
  // The bare type names come from the `using enum` above. The list is compared by position, so it
  // also fixes the column order.
  const std::vector<std::pair<std::string, ColumnType>> columns{
      {"Order_No", autonumber},  {"Customer", name},           {"Email", email},          {"Quantity", number},
      {"Weight", number},        {"Price", currency},          {"Discount", currency},    {"Share", percentage},
      {"Paid", decisionbox},     {"Rush", decisionbox},        {"Order_Date", date},      {"Pickup", time},
      {"Delivered", datetime},   {"Total", formula},           {"Summary", formula},      {"Invoice", fileupload},
      {"Photo", image},          {"Site", url},                {"Items", subForm},        {"Notes_Rich", richtext},
      {"Status", singleselect},  {"Owner", userSingleSelect},  {"Watchers", userMultiSelect}, {"Channel", inlineSingleSelect},
      {"Tags", multiselect},     {"Vendor", externalfield},    {"Phone", phoneNumber},    {"Ship_To", address},
      {"Depot", address},        {"Voice_Note", audio},        {"Clip", video},           {"Sign", signature},
      {"Stage", blueprint},      {"Model", ar},                {"Customer.Region", singleline}, {"Notes", multiline},
      {"Legacy", singleline},    {"42", unknown},
  };
  // Must be an assertion that stops the test: the loop indexes both lists with the same counter.
  ASSERT_EQ(meta.columns.size(), columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    SCOPED_TRACE(columns[i].first);
    EXPECT_EQ(meta.columns[i].linkName, columns[i].first);
    EXPECT_EQ(meta.columns[i].type, columns[i].second);
    EXPECT_EQ(meta.columns[i].accessType, ColumnAccessType::report);
  }
  // Returns a copy and dereferences without a check, so ask only for link names in the list above.
  // As the search covers top-level columns only, sub-columns have to be reached through their
  // parent.
  const auto column = [&](const char* linkName) { return *meta.column(linkName); };

  // Properties by type.
  const std::map<std::string, ColumnProperty> properties{
      {"Order_No", ColumnProperty::none()},
      {"Quantity", ColumnProperty::number({ColumnNumberFormat::commaDotIndian})},
      {"Weight", ColumnProperty::number({ColumnNumberFormat::default_})},
      {"Price", ColumnProperty::currency({ColumnNumberFormat::dotComma, "\xE2\x82\xAC"})},
      {"Discount", ColumnProperty::currency({ColumnNumberFormat::default_, ""})},
      {"Pickup", ColumnProperty::time({"Europe/Berlin", true, true, "dd-MMM-yyyy"})},
      {"Order_Date", ColumnProperty::none()},
      {"Delivered", ColumnProperty::none()},
      {"Total", ColumnProperty::formula({FormulaColumnProperty::DisplayType::plainText})},
      {"Summary", ColumnProperty::formula({FormulaColumnProperty::DisplayType::html})},
      {"Items", ColumnProperty::subform({number})},
      {"Ship_To", ColumnProperty::address({AddressColumnProperty::Format::text, true})},
      {"Depot", ColumnProperty::address({AddressColumnProperty::Format::dmsCoordinates, false})},
      {"Status", ColumnProperty::none()},
  };
  // "Pickup" must repeat the report's time zone and date format, which shows that they reach time
  // columns. "Order_Date", "Delivered" and "Status" stand for types that keep the default
  // property, and "Discount" for a currency with both of its fallbacks.
  for (const auto& [linkName, property] : properties) {
    SCOPED_TRACE(linkName);
    // The lookup helper takes a C string, hence `c_str()`; the map owns the text for the whole
    // loop.
    EXPECT_EQ(column(linkName.c_str()).property, property);
  }

  // Flags and optional texts.
  EXPECT_EQ(column("Order_No").inQuickView, true);
  EXPECT_EQ(column("Order_No").inDetailView, true);
  EXPECT_EQ(column("Email").inQuickView, false);
  EXPECT_TRUE(column("Email").isHidden);
  EXPECT_FALSE(column("Order_No").isHidden);
  // The text for true comes first, the text for false second.
  EXPECT_EQ(column("Paid").decisionAlias, (Column::Decision{"Paid", "Open"}));
  // Being a decision box is not enough for an alias; the column needs both texts.
  EXPECT_EQ(column("Rush").decisionAlias, std::nullopt);
  EXPECT_EQ(column("Invoice").isDownloadable, true);
  // An empty optional means that the server said nothing, which is not the same as false.
  EXPECT_EQ(column("Photo").isDownloadable, std::nullopt);
  EXPECT_TRUE(column("Items").isInlineSubform);
  // The select type stays on the column after it has helped to choose the type: "Owner" with 13 is
  // single-select and "Watchers" with 14 is multi-select.
  EXPECT_EQ(column("Owner").fieldSelectType, 13);
  EXPECT_EQ(column("Watchers").fieldSelectType, 14);
  EXPECT_EQ(column("Tags").choiceDelimiter, ";");
  EXPECT_EQ(column("Sign").toggleEncryptedField, true);
  EXPECT_EQ(column("Phone").toggleEncryptedField, std::nullopt);
  const auto related = column("Customer.Region");
  // The dotted link name belongs to a column with a parent application, a linked view and a
  // sub-view id, so this one column covers all the related-column keys.
  EXPECT_TRUE(isRelatedColumn(related));
  EXPECT_TRUE(related.isLinked);
  EXPECT_EQ(related.linkedView, "All_Customers");
  EXPECT_EQ(related.subViewCompId, "778");
  ASSERT_NE(related.parentApplication, nullptr);
  // "acme" comes from the component and "crm" from the JSON, so the two lines together show that
  // both sources are joined.
  EXPECT_EQ(related.parentApplication->workSpaceName(), "acme");
  EXPECT_EQ(related.parentApplication->appLinkName(), "crm");
  // Without a parent application the pointer is null rather than pointing at an empty application.
  EXPECT_EQ(column("Notes").parentApplication, nullptr);

  // Choices: number keys as text, entities decoded, incomplete ones left out.
  // Decoded once: "&amp;lt;" stays "&lt;".
  EXPECT_EQ(column("Status").choices,
            (std::vector<Choice>{Choice::undecoded("open", "Open & new"), Choice::undecoded("2", "In \"progress\""),
                                 Choice::undecoded("<done>", "Done"), Choice::undecoded("raw", "&lt;b&gt;")}));
  // A column without choices has an empty list, not an empty optional.
  EXPECT_EQ(column("Notes").choices, std::vector<Choice>{});

  // Sub-columns: the parent's type, coordinates for address parts, a bad part left out.
  const auto customer = column("Customer");
  // The count is asserted before the entries are indexed. It also shows that a rejected part does
  // not cost the column its good ones.
  ASSERT_EQ(customer.subColumns.size(), 2u);
  EXPECT_EQ(customer.subColumns[0].linkName, "first_name");
  EXPECT_EQ(customer.subColumns[0].displayName, "First Name");
  EXPECT_EQ(customer.subColumns[0].type, name);
  EXPECT_EQ(customer.subColumns[0].inQuickView, true);
  EXPECT_EQ(customer.subColumns[0].inDetailView, false);
  EXPECT_EQ(customer.subColumns[1].linkName, "last_name");
  EXPECT_EQ(customer.subColumns[1].inDetailView, true);
  const auto shipTo = column("Ship_To");
  ASSERT_EQ(shipTo.subColumns.size(), 4u);
  // The first and last parts have no coordinate type, so the table checks that the two coordinates
  // land on the right parts and do not spread to their neighbours.
  const ColumnProperty shipToParts[] = {
      ColumnProperty::none(),
      ColumnProperty::addressSubColumn({AddressSubColumnProperty::CoordinateType::latitude}),
      ColumnProperty::addressSubColumn({AddressSubColumnProperty::CoordinateType::longitude}),
      ColumnProperty::none()};
  for (std::size_t i = 0; i < 4; ++i) {
    // Parts take the type of their parent, so the coordinate parts are of type `address` as well.
    EXPECT_EQ(shipTo.subColumns[i].type, address);
    EXPECT_EQ(shipTo.subColumns[i].property, shipToParts[i]);
    // Parts are built without choices, so the optional is empty here, unlike the empty list of a
    // top-level column.
    EXPECT_EQ(shipTo.subColumns[i].choices, std::nullopt);
    EXPECT_TRUE(shipTo.subColumns[i].subColumns.empty());
  }

  // Custom actions: the one missing required keys is left out.
  ASSERT_EQ(meta.customActions.size(), 2u);
  // A reference into `meta`, which lives until the end of the test.
  const auto& approve = meta.customActions[0];
  EXPECT_EQ(approve.functionId, "101");
  EXPECT_EQ(approve.workFlowLinkName, "approve_order");
  EXPECT_TRUE(approve.isCriteria);
  // Guards the dereference in the next check.
  ASSERT_TRUE(approve.singleRecordConfirmation.has_value());
  EXPECT_EQ(approve.singleRecordConfirmation->actions,
            (std::vector<CustomAction::Confirmation::Action>{{"Cancel", AlertActionStyle::cancel},
                                                             {"Approve", AlertActionStyle::default_}}));
  EXPECT_EQ(approve.multipleRecordConfirmation, std::nullopt);  // no buttons
  // Compared as a whole, so an unexpected flag or confirmation would fail too. Action 103 sits at
  // index 1 because a rejected entry leaves no gap.
  EXPECT_EQ(meta.customActions[1], CustomAction("103", "Archive", "archive_order", std::nullopt, std::nullopt, false,
                                                true, false, false));
  // Looks the action up by its function id instead of its position.
  EXPECT_EQ(meta.customAction("103").displayName, "Archive");

  // Conditional formats: bracketed lists; a too-short list and a rule without options left out.
  ASSERT_EQ(meta.conditionalFormattings.size(), 3u);
  // Positions count the accepted rules only, which is why "r5" appears at index 2 below.
  const auto& overdue = meta.conditionalFormattings[0];
  EXPECT_EQ(overdue.ruleID, "r1");
  EXPECT_EQ(overdue.ruleName, "Overdue");
  EXPECT_EQ(overdue.fieldLinkNames, (std::vector<std::string>{"Order_Date", "Total", "Status"}));
  EXPECT_TRUE(overdue.isCriteriaBased);
  EXPECT_EQ(overdue.formatType, ConditionalFormatting::FormattingType::field);
  EXPECT_EQ(overdue.formattingOptions.backgroundColor, "#FFEEEE");
  EXPECT_TRUE(overdue.formattingOptions.bold);
  // A list with nothing between its brackets still gives one name, the empty one, so the vector
  // has size one.
  EXPECT_EQ(meta.conditionalFormattings[1].fieldLinkNames, std::vector<std::string>{""});
  EXPECT_EQ(meta.conditionalFormattings[1].formatType, ConditionalFormatting::FormattingType::map);
  EXPECT_FALSE(meta.conditionalFormattings[1].isCriteriaBased);
  EXPECT_EQ(meta.conditionalFormattings[2].ruleID, "r5");
  // A rule whose type is missing or not recognised is kept and marked `unknown`, and its options
  // are still read, as the icon name shows.
  EXPECT_EQ(meta.conditionalFormattings[2].formatType, ConditionalFormatting::FormattingType::unknown);
  EXPECT_EQ(meta.conditionalFormattings[2].formattingOptions.iconName, "truck");

  // Saved filters, the nameless one left out.
  EXPECT_EQ(meta.customFilters,
            (std::vector<CustomFilter>{CustomFilter("9001", "My open orders"), CustomFilter("9002", "Large orders")}));

  // Automatic filters: text values as they are, object values decoded, other values skipped.
  ASSERT_EQ(meta.filters.size(), 2u);
  // The three values show both forms: "open" and "&amp;raw" are plain texts used unchanged as id
  // and label, while "2" has a label of its own with its quotes decoded.
  EXPECT_EQ(meta.filters[0], (Filter{"Status",
                                     "Status",
                                     {{"open", "open"}, {"2", "In \"progress\""}, {"&amp;raw", "&amp;raw"}},
                                     false,
                                     false,
                                     "a1b2"}));
  // A filter that ends up without values is still a valid filter and is kept.
  EXPECT_EQ(meta.filters[1], (Filter{"Owner", "Owner", {}, true, true, std::nullopt}));
}

TEST(ReportMetaParser, EveryOptionalKeyFallsBackToItsDefault) {
  // The component's flag is true here and false three lines down with the same JSON, so the pair
  // proves that the fallback follows the component.
  const auto meta = metaParserTestParse(metaParserTestMinimal(), true);
  EXPECT_FALSE(meta.isIntegrationReport);
  EXPECT_TRUE(meta.notificationsActive);  // the component's flag
  EXPECT_FALSE(metaParserTestParse(metaParserTestMinimal(), false).notificationsActive);
  EXPECT_EQ(meta.baseFormLinkName, "");
  EXPECT_EQ(meta.baseFormDisplayName, "");
  EXPECT_EQ(meta.addRecordTitle, std::nullopt);
  EXPECT_EQ(meta.editRecordTitle, std::nullopt);
  EXPECT_EQ(meta.linkName, "r");
  EXPECT_EQ(meta.displayName, "R");
  EXPECT_EQ(meta.totalRecords, 0);
  // Not a default: this key is required, and the minimal JSON sets it to false.
  EXPECT_FALSE(meta.hasCustomRecordSummary);
  // An absent key leaves the optional empty, where the fixture test expects an explicit false.
  EXPECT_EQ(meta.hasPrintTemplate, std::nullopt);
  EXPECT_FALSE(meta.displayGroupCount);
  // The minimal JSON holds an empty permissions object, which must equal a default-constructed
  // value.
  EXPECT_EQ(meta.permissions, Permissions());
  EXPECT_EQ(meta.viewType, ViewType::report);
  EXPECT_EQ(meta.timeZone, "");
  EXPECT_EQ(meta.dateFormat, "");
  EXPECT_TRUE(meta.columns.empty());
  EXPECT_TRUE(meta.customActions.empty());
  EXPECT_TRUE(meta.conditionalFormattings.empty());
  EXPECT_TRUE(meta.customFilters.empty());
  EXPECT_TRUE(meta.filters.empty());
  EXPECT_TRUE(meta.customMessages.empty());
  EXPECT_FALSE(meta.hasAggregateSummary);
  EXPECT_EQ(meta.recordComments, std::nullopt);
  EXPECT_FALSE(meta.mapCompInfo.has_value());
  EXPECT_EQ(meta.exportConfig, std::nullopt);
}

// Each key below is present but unusable or unusual, and the parse must still succeed. All are set
// on one object, so this also shows that they do not disturb each other.
TEST(ReportMetaParser, KeysThatFallBackWhenUnusable) {
  auto meta = metaParserTestMinimal();
  meta["enable_notification"] = false;
  // A text in place of the object is ignored, although an object without names would throw.
  meta["baseform"] = "Order_Form";
  // Required texts accept a number, so this becomes "77" rather than an error.
  meta["linkname"] = 77;
  // "b" is not a text, so "a" is lost with it.
  meta["messages"] = nlohmann::ordered_json::parse(R"({"a":"text","b":1})");
  // Present but empty, which is not the same as absent: the settings exist and take their
  // defaults.
  meta["recordcomments"] = nlohmann::ordered_json::object();
  // Two coordinates alone are not enough for `MapComponentInfo`, so the whole block is dropped.
  meta["configuration"] = nlohmann::ordered_json::parse(R"({"latitude":1,"longitude":2})");
  // "page_size" is missing, which drops the margin and the orientation too.
  meta["pdf_config"] = nlohmann::ordered_json::parse(R"({"margin":"1","orientation":"portrait"})");
  meta["columns"] = "none";
  // The component's flag is true on purpose: the false expected below can then only come from the
  // JSON.
  const auto parsed = metaParserTestParse(meta, true);
  EXPECT_FALSE(parsed.notificationsActive);
  EXPECT_EQ(parsed.baseFormLinkName, "");
  EXPECT_EQ(parsed.linkName, "77");
  EXPECT_TRUE(parsed.customMessages.empty());
  EXPECT_EQ(parsed.recordComments, (ReportMeta::RecordComments{false, true}));
  EXPECT_FALSE(parsed.isCommentsEnabled());
  // Comments are off and read-only at once; the two flags are independent, and read-only is the
  // default when the key is missing.
  EXPECT_TRUE(parsed.isReadOnlyComments());
  EXPECT_FALSE(parsed.mapCompInfo.has_value());
  EXPECT_EQ(parsed.exportConfig, std::nullopt);
  EXPECT_TRUE(parsed.columns.empty());
}

TEST(ReportMetaParser, ViewTypeCodes) {
  struct Case {
    // A JSON value rather than an integer, so that the table can also hold a text and a null.
    nlohmann::ordered_json code;
    ViewType expected;
  };
  // Besides the codes with a view of their own, the table covers 1 and 9, zero, a negative code,
  // one past the last known code, a text and a null; all of these must give `report`.
  const Case cases[] = {
      {1, ViewType::report},        {2, ViewType::calendar},   {3, ViewType::summary},    {4, ViewType::kanban},
      {5, ViewType::map},           {6, ViewType::spreadSheet}, {7, ViewType::pivotTable}, {8, ViewType::pivotChart},
      {9, ViewType::report},        {10, ViewType::timeLine},  {11, ViewType::grid},      {12, ViewType::report},
      {0, ViewType::report},        {-4, ViewType::report},    {"x", ViewType::report},   {nullptr, ViewType::report},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code.dump());
    // A fresh object for each row, so no code is left over from the row before.
    auto meta = metaParserTestMinimal();
    meta["view_type"] = c.code;
    EXPECT_EQ(metaParserTestParse(meta).viewType, c.expected);
  }
}

TEST(ReportMetaParser, RequiredKeysFailNamingThem) {
  struct Case {
    const char* name;
    // Breaks one thing in an otherwise valid object, so the error can have only one cause.
    std::function<void(nlohmann::ordered_json&)> change;
    // The bare key, without its path: a base form lacking its link name reports "linkname", just
    // as the report itself does.
    const char* key;
  };
  // Rows come in two kinds: a key that is missing, and a key whose value has the wrong form. "yes"
  // for the summary flag and true for the permissions must fail exactly like absent keys.
  const Case cases[] = {
      {"no linkname", [](auto& m) { m.erase("linkname"); }, "linkname"},
      {"no displayname", [](auto& m) { m.erase("displayname"); }, "displayname"},
      {"no customrecordsummary", [](auto& m) { m.erase("customrecordsummary"); }, "customrecordsummary"},
      {"customrecordsummary as a word", [](auto& m) { m["customrecordsummary"] = "yes"; }, "customrecordsummary"},
      {"no permissions", [](auto& m) { m.erase("permissions"); }, "permissions"},
      {"permissions not an object", [](auto& m) { m["permissions"] = true; }, "permissions"},
      {"base form without link name",
       [](auto& m) { m["baseform"] = nlohmann::ordered_json::parse(R"({"displayname":"F"})"); }, "linkname"},
      {"base form without display name",
       [](auto& m) { m["baseform"] = nlohmann::ordered_json::parse(R"({"linkname":"f"})"); }, "displayname"},
      {"column without labelname",
       [](auto& m) { m["columns"] = nlohmann::ordered_json::parse(R"([{"displayname":"A"}])"); }, "labelname"},
      {"column without displayname",
       [](auto& m) { m["columns"] = nlohmann::ordered_json::parse(R"([{"labelname":"a"}])"); }, "displayname"},
      {"filter without values",
       [](auto& m) { m["autofilters"] = nlohmann::ordered_json::parse(R"([{"labelname":"a","displayname":"A"}])"); },
       "values"},
      {"filter values not a list",
       [](auto& m) {
         // A text is not accepted as a list here, although for "columns" the same mistake just
         // gives no columns.
         m["autofilters"] = nlohmann::ordered_json::parse(R"([{"labelname":"a","displayname":"A","values":"x"}])");
       },
       "values"},
      {"filter value without id",
       [](auto& m) {
         // An object value must be complete. A number in its place would have been skipped without
         // an error.
         m["autofilters"] =
             nlohmann::ordered_json::parse(R"([{"labelname":"a","displayname":"A","values":[{"value":"x"}]}])");
       },
       "id"},
      {"filter value without value",
       [](auto& m) {
         // "id" is read first, so it has to be present for the error to name "value".
         m["autofilters"] =
             nlohmann::ordered_json::parse(R"([{"labelname":"a","displayname":"A","values":[{"id":"x"}]}])");
       },
       "value"},
      {"filter without labelname",
       [](auto& m) { m["autofilters"] = nlohmann::ordered_json::parse(R"([{"displayname":"A","values":[]}])"); },
       "labelname"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto meta = metaParserTestMinimal();
    c.change(meta);
    const auto error = metaParserTestFailure(meta);
    // Must stop the test when nothing was thrown, because the next line dereferences the error.
    ASSERT_TRUE(error.has_value());
    // Compares the whole error, key included. The description is printed only on failure, to show
    // what was thrown instead.
    EXPECT_TRUE(*error == ParsingError::valueNotFound(c.key)) << error->description();
  }
}

TEST(ReportMetaParser, MultiUserRuleFollowsTheFieldSelectType) {
  struct Case {
    nlohmann::ordered_json selectType;
    ColumnType expected;
  };
  // The text "14" counts as the number. 14.5 is not a whole number, so it must not be taken for 14
  // and gives the single-select type.
  const Case cases[] = {
      {14, ColumnType::userMultiSelect},  {"14", ColumnType::userMultiSelect}, {13, ColumnType::userSingleSelect},
      {nullptr, ColumnType::userSingleSelect}, {14.5, ColumnType::userSingleSelect},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selectType.dump());
    nlohmann::ordered_json object{{"labelname", "u"}, {"displayname", "U"}, {"type", "SYSTEM_LOOKUP"}};
    // The null row leaves the key out entirely, so it tests an absent select type and not a JSON
    // null.
    if (!c.selectType.is_null()) object["fieldselecttype"] = c.selectType;
    // The time zone and date format can be empty because only time columns use them.
    const auto column = ReportMetaParser(metaParserTestComponent()).column(JSONDictionary(object), "", "", false);
    EXPECT_EQ(column.type, c.expected);
  }
}

TEST(ReportMetaParser, NumberColumnsGetTheirFormatOnlyBehindTheVersionGate) {
  const nlohmann::ordered_json object{
      {"labelname", "n"}, {"displayname", "N"}, {"type", "NUMBER"}, {"numberformat", 5}};
  ReportMetaParser parser(metaParserTestComponent());
  // Checks the default that `ReportVersionManager` supplies; the format expected next depends on
  // it.
  EXPECT_TRUE(parser.numberFormattingSupported);
  EXPECT_EQ(parser.column(JSONDictionary(object), "", "", false).property,
            ColumnProperty::number({ColumnNumberFormat::quoteDot}));
  // Changes the public field on the same parser, so the switch is the only difference between the
  // two results.
  parser.numberFormattingSupported = false;
  // With the switch off there is no number property at all, which differs from a number property
  // with the default format.
  EXPECT_EQ(parser.column(JSONDictionary(object), "", "", false).property, ColumnProperty::none());
  // Currency columns have no gate.
  const nlohmann::ordered_json currency{{"labelname", "c"}, {"displayname", "C"}, {"type", "CURRENCY"},
                                        {"numberformat", 9}};
  // The switch is still off here, so a currency property proves that it has no effect on this
  // type. Code 9 is not a known format and falls back to the default.
  EXPECT_EQ(parser.column(JSONDictionary(currency), "", "", false).property,
            ColumnProperty::currency({ColumnNumberFormat::default_, ""}));
}

TEST(ReportMetaParser, AddressFormatsAndMapLinks) {
  struct Case {
    const char* json;
    AddressColumnProperty expected;
  };
  // Format names must match exactly: the lower-case spelling falls back to text. The same row
  // turns the map link off, and the last row shows that the text "true" is read as a flag.
  const Case cases[] = {
      {R"({})", {AddressColumnProperty::Format::text, true}},
      {R"({"displayformat":"SHOW_AS_DECIMAL_COORDINATES"})", {AddressColumnProperty::Format::decimalCoordinates, true}},
      {R"({"displayformat":"show_as_dms_coordinates","linktomap":false})", {AddressColumnProperty::Format::text, false}},
      {R"({"displayformat":"SHOW_AS_DMS_COORDINATES","linktomap":"true"})",
       {AddressColumnProperty::Format::dmsCoordinates, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // Not const, because the keys that every column needs are added below; the table rows then
    // show only what is being tested.
    auto object = nlohmann::ordered_json::parse(c.json);
    object["labelname"] = "a";
    object["displayname"] = "A";
    object["type"] = "ADDRESS";
    EXPECT_EQ(ReportMetaParser(metaParserTestComponent()).column(JSONDictionary(object), "", "", false).property,
              ColumnProperty::address(c.expected));
  }
}

TEST(ReportMetaParser, ConditionalFormatLinkNameLists) {
  struct Case {
    const char* linkName;
    // An empty optional means that the list must be rejected.
    std::optional<std::vector<std::string>> expected;
  };
  // The last accepted row traces the byte handling: of its ten bytes the first two and the last
  // two are brackets, which leaves x, an em space, a comma and y. Splitting at the comma and
  // trimming gives "x" and "y". The rejected rows have one character and none.
  const Case cases[] = {
      {"[a]", std::vector<std::string>{"a"}},
      {"[a,b]", std::vector<std::string>{"a", "b"}},
      {"[ a ,\tb\n, c\r\n]", std::vector<std::string>{"a", "b", "c"}},
      {"[a,,b]", std::vector<std::string>{"a", "", "b"}},
      {"[]", std::vector<std::string>{""}},
      {"ab", std::vector<std::string>{""}},
      {"(x)", std::vector<std::string>{"x"}},
      {"\xC2\xAB" "x\xE2\x80\x83,y" "\xC2\xBB", std::vector<std::string>{"x", "y"}},  // multi-byte brackets, em space
      {"[", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.linkName);
    // Empty formatting options are enough, so the link names are the only thing that can fail.
    const nlohmann::ordered_json object{
        {"ruleId", "r"}, {"rulename", "R"}, {"linkname", c.linkName}, {"formattingoptions", nlohmann::ordered_json::object()}};
    if (c.expected) {
      EXPECT_EQ(ReportMetaParser::conditionalFormatting(JSONDictionary(object)).fieldLinkNames, *c.expected);
    } else {
      const auto error =
          testing::thrownError([&] { (void)ReportMetaParser::conditionalFormatting(JSONDictionary(object)); });
      ASSERT_TRUE(error.has_value());
      // The error names the key, the same one that a missing "linkname" would give.
      EXPECT_TRUE(*error == ParsingError::valueNotFound("linkname"));
    }
  }
}

TEST(ReportMetaParser, ArrayStopsAtTheFirstFailure) {
  // Only the middle object lacks "n", so one success comes before the failure and one object is
  // left that must not be read.
  const std::vector<JSONDictionary> objects{JSONDictionary(nlohmann::ordered_json{{"n", 1}}),
                                            JSONDictionary(nlohmann::ordered_json{{"m", 2}}),
                                            JSONDictionary(nlohmann::ordered_json{{"n", 3}})};
  // Counts the reads, since the thrown error alone would not show whether the third object was
  // visited.
  int calls = 0;
  const std::function<std::int64_t(const JSONDictionary&)> read = [&](const JSONDictionary& object) {
    ++calls;
    return object.intValue("n");
  };
  const auto error = testing::thrownError([&] { (void)ReportMetaParser::array<std::int64_t>(objects, read); });
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(*error == ParsingError::valueNotFound("n"));
  // One read for the success and one for the failure. This has to be checked before the next line,
  // which calls `read` again and raises the count.
  EXPECT_EQ(calls, 2);
  // Without the bad object, the results come back in input order.
  EXPECT_EQ(ReportMetaParser::array<std::int64_t>({objects[0], objects[2]}, read), (std::vector<std::int64_t>{1, 3}));
}

TEST(ReportMetaParser, NeedsAComponent) {
  // The constructor itself throws, so no parser with a null component can come into being. The
  // test asks only that an error occurs, not which one.
  EXPECT_TRUE(testing::thrownError([] { ReportMetaParser parser(nullptr); }).has_value());
}

}  // namespace
}  // namespace omcore
