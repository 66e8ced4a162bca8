/*
 * Checks how a report's query state is read from two sources, the "meta" object of a reply and an
 * open-URL string, against one fixed set of columns and filters. The tables render each result as
 * one line of text through describeQueryItems and compare that line, so all parts of the query are
 * checked at once. Two tests also call the parser's narrower functions directly, to see the error
 * behind a failed search and the filter fields that the text leaves out.
 */
#include "omcore/report/model/ReportQueryParser.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "omcore/core/ParsingError.h"
#include "testing/Await.h"
#include "testing/ReportDescription.h"

namespace omcore {
namespace {

Column queryParserTestColumn(const std::string& name, ColumnType type) {
  return Column(name, name, type, ColumnProperty::none(), true, true, ColumnAccessType::report);
}

// The columns cover what the cases need to tell apart: a name with two sub-columns, a decision
// box, numbers, a date and plain text. Renaming or retyping one changes the expected texts below.
ReportMeta queryParserTestMeta() {
  ReportMeta meta;
  Column name = queryParserTestColumn("name", ColumnType::name);
  name.subColumns = {queryParserTestColumn("first_name", ColumnType::name), queryParserTestColumn("last_name", ColumnType::name)};
  meta.columns = {name,
                  queryParserTestColumn("price", ColumnType::number),
                  queryParserTestColumn("created", ColumnType::date),
                  queryParserTestColumn("amount", ColumnType::number),
                  queryParserTestColumn("status", ColumnType::singleline),
                  queryParserTestColumn("paid", ColumnType::decisionbox),
                  queryParserTestColumn("city", ColumnType::singleline)};
  // Region offers a fixed list in which ids are looked up, while Owner offers no values, so its
  // cases bring their own id and value.
  meta.filters = {Filter{"Region", "Region", {{"1", "North"}, {"2", "South"}}, true, false, "digest"},
                  Filter{"Owner", "Owner", {}, false, true, std::nullopt}};
  return meta;
}

std::string querySearched(const std::string& searched, bool url) {
  return "query: searched=" + searched + " filters=- grouped=- sorted=- custom=- url=" + (url ? "true" : "false") + "\n";
}

// ordered_json keeps members as written, the order the parser has to follow. Plain nlohmann::json
// would sort the keys and put price before status in the case that expects the reverse.
std::string queryFromMeta(const std::string& meta) {
  return omcore::testing::describeQueryItems(
      ReportQueryParser::queryItems(JSONDictionary(nlohmann::ordered_json::parse(meta)), queryParserTestMeta()));
}

TEST(ReportQueryParserTest, SearchCriteriaOfTheMetaObject) {
  struct Case {
    const char* searchcrit;
    std::string expected;
  };
  const std::string none = "query: none\n";
  // An operator number less 18 is its position in SearchOperator: 23 gives 5, greater_equal, and
  // 58 gives 40, between, which splits "5;10" in two. Empty values are dropped. The value-less 32,
  // today, passes without a values member but not with an empty list. An unknown sub-column such
  // as name.middle falls back to its parent column, and a criterion on the parent wins over one on
  // its sub-column. One unknown column or operator discards the whole search, valid criteria
  // included.
  const Case cases[] = {
      {R"({})", none},
      {R"({"price_op": 23, "price": ["10", ""]})", querySearched("[price greater_equal[10];]", false)},
      {R"({"created_op": 32})", querySearched("[created today[];]", false)},
      {R"({"created_op": 32, "created": []})", none},
      {R"({"amount_op": 58, "amount": ["5;10", "7"]})", querySearched("[amount between[5,10];]", false)},
      {R"({"amount_op": 58, "amount": [";"]})", none},
      {R"({"name.first_name_op": 24, "name.first_name": ["Ann"], "name.last_name_op": 24, "name.last_name": ["Lee"]})",
       querySearched("[name none[]{first_name starts_with[Ann];last_name starts_with[Lee];};]", false)},
      {R"({"name.middle_op": 26, "name.middle": ["x"]})", querySearched("[name contains[x];]", false)},
      {R"({"name_op": 26, "name": ["A"], "name.first_name_op": 24, "name.first_name": ["B"]})",
       querySearched("[name contains[A];]", false)},
      {R"({"price_op": 18, "price": ["1"], "ghost_op": 18, "ghost": ["x"]})", none},
      {R"({"price_op": 18, "price": ["1"], "status_op": 5, "status": ["x"]})", none},
      {R"({"price_op": true, "price": ["1"]})", none},
      {R"({"price_op": "x", "price": ["1"]})", none},
      {R"({"price": ["1"]})", none},
      {R"({"status_op": "26", "status": ["Op"]})", querySearched("[status contains[Op];]", false)},
      {R"({"status_op": 18, "status": "Open", "city_op": 19, "city": [1, "x"]})", none},
      {R"({"status_op": 18, "status": ["a"], "price_op": 27, "price": ["1", "2"]})",
       querySearched("[status equal[a];price not_contains[1,2];]", false)},
      {R"({"city_op": 18, "city": ["Paris"], "city_op ": 18})", querySearched("[city equal[Paris];]", false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.searchcrit);
    // queryItems turns a failed search into an absent one, so a case that throws inside reads the
    // same here as one without criteria. The next test tells them apart.
    EXPECT_EQ(queryFromMeta(std::string(R"({"searchcrit": )") + c.searchcrit + "}"), c.expected);
  }
}

TEST(ReportQueryParserTest, SearchFailuresCarryTheirMessage) {
  struct Case {
    const char* searchcrit;
    std::string message;
  };
  // 5 and -7 are integers that name no operator, so the message quotes the number, while "5x" is
  // no integer and the error names the member instead. An operator that lacks its values is no
  // error in itself: price_op 18 alone fails because no criterion is left, just as the empty
  // object does.
  const Case cases[] = {
      {R"({"ghost_op": 18, "ghost": ["x"]})", "Column not found for key: ghost"},
      {R"({"ghost.first_name_op": 18, "ghost.first_name": ["x"]})", "Column not found for key: ghost.first_name"},
      {R"({"price_op": 5, "price": ["1"]})", "Operator not found for value: 5"},
      {R"({"price_op": -7, "price": ["1"]})", "Operator not found for value: -7"},
      {R"({"price_op": "5x", "price": ["1"]})", "price_op"},
      {R"({"price_op": 18})", "No Searchable Columns Obtainable from Response"},
      {R"({})", "No Searchable Columns Obtainable from Response"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.searchcrit);
    // Parsed outside the lambda, so an exception from malformed test JSON cannot pass for one from
    // the parser.
    const JSONDictionary object(nlohmann::ordered_json::parse(c.searchcrit));
    EXPECT_EQ(omcore::testing::thrownError([&] { (void)ReportQueryParser::searchedColumns(object, queryParserTestMeta()); }),
              Error(ParsingError::valueNotFound(c.message)));
  }
}

TEST(ReportQueryParserTest, AppliedFiltersGroupingAndSorting) {
  struct Case {
    const char* meta;
    // In this text "-" is an absent part and "[]" a present but empty list. Filters that match
    // nothing give the second, and a value object that cannot be read gives the first.
    std::string expected;
  };
  // Filter values keep the requested order: "2", "9", "1" gives South, then North, and the unknown
  // 9 is dropped. Repeated entries for one filter merge without repeating a value. As sort orders,
  // 1 and 0 count as true and false, while 2 and "asc" leave the column out.
  const Case cases[] = {
      {R"({"appliedfilter": []})", "query: searched=- filters=[] grouped=- sorted=- custom=- url=false\n"},
      {R"({"appliedfilter": [{"filtername": "Region", "filterval": ["2", "9", "1"]}]})",
       "query: searched=- filters=[Region(2:South,1:North,);] grouped=- sorted=- custom=- url=false\n"},
      {R"({"appliedfilter": [{"filtername": "Region", "filterval": ["1"]}, {"filtername": "Region", "filterval": ["1", "2"]}]})",
       "query: searched=- filters=[Region(1:North,2:South,);] grouped=- sorted=- custom=- url=false\n"},
      {R"({"appliedfilter": [{"filtername": "Owner", "filterval": [{"id": 5, "value": "Ann &amp; Bo"}]},
                             {"filtername": "Owner", "filterval": []}]})",
       "query: searched=- filters=[Owner(5:Ann & Bo,);] grouped=- sorted=- custom=- url=false\n"},
      {R"({"appliedfilter": [{"filtername": "Owner", "filterval": [{"id": "5"}]}], "sorting": {"city": ""}})",
       "query: searched=- filters=- grouped=- sorted=[city:none;] custom=- url=false\n"},
      {R"({"appliedfilter": [{"filtername": "Ghost", "filterval": ["1"]}, {"filtername": true, "filterval": ["1"]},
                             {"filtername": "Region", "filterval": "1"}, {"filtername": "Region", "filterval": []},
                             {"filtername": "Region", "filterval": ["9"]}]})",
       "query: searched=- filters=[] grouped=- sorted=- custom=- url=false\n"},
      {R"({"groupby": {"status": true, "price": "false", "city": "asc", "ghost": true, "amount": "", "created": 1,
                       "paid": 0, "name": 2}})",
       "query: searched=- filters=- grouped=[status:ascending;price:descending;amount:none;created:ascending;paid:descending;] "
       "sorted=- custom=- url=false\n"},
      {R"({"sorting": {"city": "asc"}, "groupby": {}})", "query: none\n"},
      {R"({"sorting": {"price": true}})", "query: searched=- filters=- grouped=- sorted=[price:ascending;] custom=- url=false\n"},
      {R"({"searchcrit": [], "appliedfilter": {}, "groupby": [], "sorting": "price"})", "query: none\n"},
      {R"({"searchcrit": {"ghost_op": 18}, "sorting": {"price": false}})",
       "query: searched=- filters=- grouped=- sorted=[price:descending;] custom=- url=false\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.meta);
    EXPECT_EQ(queryFromMeta(c.meta), c.expected);
  }
  // The text form does not show a filter's flags or its last field. Comparing the whole struct
  // shows that the flags come from the offered filter, the values shrink to the chosen one, and
  // "digest" is not carried over.
  const auto filters = ReportQueryParser::selectedFilters(
      {JSONDictionary(nlohmann::ordered_json::parse(R"({"filtername": "Region", "filterval": ["1"]})"))}, queryParserTestMeta());
  ASSERT_TRUE(filters);
  ASSERT_EQ(filters->size(), 1u);
  EXPECT_EQ(filters->front(), (Filter{"Region", "Region", {{"1", "North"}}, true, false, std::nullopt}));
}

TEST(ReportQueryParserTest, OpenURLQueryStrings) {
  struct Case {
    const char* query;
    std::string expected;
  };
  const std::string none = "query: none\n";
  // A piece without "=" belongs to the value before it, so "city=Paris&Rome" is one value, while
  // "[Paris,Rome]" is two. The operator item may stand before or after its column, and the first
  // value of a repeated column wins. A sub-column needs an explicit operator, so
  // name.first_name=Ann alone gives nothing. A stray "%" is kept as text.
  const Case cases[] = {
      {"status=Open", querySearched("[status equal[Open];]", true)},
      {"paid=TRUE", querySearched("[paid true_op[TRUE];]", true)},
      {"paid=false", querySearched("[paid false_op[false];]", true)},
      {"paid=yes", none},
      {"city=[Paris,Rome]", querySearched("[city equal[Paris,Rome];]", true)},
      {"city=Paris&Rome", querySearched("[city equal[Paris&Rome];]", true)},
      {"city=Paris&Rome&Oslo&status=Open", querySearched("[city equal[Paris&Rome&Oslo];status equal[Open];]", true)},
      {"city_op=26&city=Paris", querySearched("[city contains[Paris];]", true)},
      {"city=Paris&city_op=26", querySearched("[city contains[Paris];]", true)},
      {"city_op=%2B26&city=Paris", querySearched("[city contains[Paris];]", true)},
      {"city_op=+26&city=Paris", querySearched("[city contains[Paris];]", true)},
      {"city_op=-2&city=Paris", querySearched("[city integration_in[Paris];]", true)},
      // A number that names no operator discards the whole search, as in the reply's meta; a value
      // that is no number only drops its own criterion.
      {"status=Open&city_op=-7&city=Paris", none},
      {"status=Open&city_op=x&city=Paris", querySearched("[status equal[Open];]", true)},
      {"city_op=%2B-26&city=Paris", none},
      {"city_op=&city=Paris", none},
      {"city=Paris&city_op=x", none},
      {"city_op=26", none},
      {"ghost=1", none},
      {"ghost_op=18&ghost=1", none},
      {"name.first_name=Ann", none},
      {"name.first_name_op=24&name.first_name=Ann", querySearched("[name none[]{first_name starts_with[Ann];};]", true)},
      {"city=a b", querySearched("[city equal[a b];]", true)},
      {"city=100%", querySearched("[city equal[100%];]", true)},
      {"city=S%C3%A3o", querySearched("[city equal[S\xC3\xA3o];]", true)},
      {"city=Paris&city=Rome", querySearched("[city equal[Paris];]", true)},
      {"amount_op=58&amount=5;10", querySearched("[amount between[5,10];]", true)},
      {"created_op=32", querySearched("[created today[];]", true)},
      {"", none},
      {"&&", none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(omcore::testing::describeQueryItems(ReportQueryParser::queryItems(std::string_view(c.query), queryParserTestMeta())),
              c.expected);
  }
}

}  // namespace
}  // namespace omcore
