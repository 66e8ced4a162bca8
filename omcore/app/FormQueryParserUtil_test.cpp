#include "omcore/app/FormQueryParserUtil.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "omcore/app/FormAPIQueryKeys.h"

namespace omcore {
namespace {

TEST(FormQueryParserUtil, ReadsAnOpenUrlQuery) {
  using Items = std::vector<URLQueryItem>;
  using Map = std::map<std::string, std::string>;
  struct Case {
    std::string query;
    Items items;
    std::optional<Map> map;
  };
  const std::vector<Case> cases = {
      // The record and report the link opens are not field values.
      {"recLinkID=12&viewLinkName=All_Orders&Name=Ann", {{"Name", "Ann"}}, Map{{"Name", "Ann"}}},
      // Only the exact prefixes are left out.
      {"reclinkid=12&xrecLinkID=3", {{"reclinkid", "12"}, {"xrecLinkID", "3"}}, Map{{"reclinkid", "12"}, {"xrecLinkID", "3"}}},
      {"a=x%20y", {{"a", "x y"}}, Map{{"a", "x y"}}},
      // Names are kept as written.
      {"a%20b=1", {{"a%20b", "1"}}, Map{{"a%20b", "1"}}},
      // The value is everything after the first "=".
      {"a=1=2", {{"a", "1=2"}}, Map{{"a", "1=2"}}},
      {"a=ba=1", {{"a", "ba=1"}}, Map{{"a", "ba=1"}}},
      {"a=b%3D1=c", {{"a", "b=1=c"}}, Map{{"a", "b=1=c"}}},
      {"flag&b=2", {{"b", "2"}}, Map{{"b", "2"}}},
      {"a=", {{"a", ""}}, Map{{"a", ""}}},
      {"=v", {{"", "v"}}, Map{{"", "v"}}},
      // A bad escape, or bytes that are not UTF-8, leave the piece out and keep the rest.
      {"a=50%&b=2", {{"b", "2"}}, Map{{"b", "2"}}},
      {"a=%G1", {}, std::nullopt},
      {"a=%C3%28&b=%C3%B6", {{"b", "\xC3\xB6"}}, Map{{"b", "\xC3\xB6"}}},
      {"s=:orvo-ampersand:lt;b:orvo-ampersand:gt;", {{"s", "<b>"}}, Map{{"s", "<b>"}}},
      {"a=1&a=2", {{"a", "1"}, {"a", "2"}}, Map{{"a", "2"}}},
      {"a=1&&b=2&", {{"a", "1"}, {"b", "2"}}, Map{{"a", "1"}, {"b", "2"}}},
      // "+" is not a space in these links.
      {"q=a+b", {{"q", "a+b"}}, Map{{"q", "a+b"}}},
      {"", {}, std::nullopt},
      {"&", {}, std::nullopt},
      {"recLinkID=12", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(FormQueryParserUtil::fetchQueryStringParameters(c.query).queryItems(), c.items);
    EXPECT_EQ(FormQueryParserUtil::fetchQueryStringParametersMap(c.query), c.map);
  }
}

TEST(FormQueryParserUtil, TheButtonAndMessageKeysReadFromAQuery) {
  const auto parameters = FormQueryParserUtil::fetchQueryStringParameters(
      "om_SuccMsg=Thanks%21&om_SubmitVal=Send&om_ResetVal=Clear");
  const auto& map = parameters.queryParamsDict();
  ASSERT_TRUE(map.contains(std::string(FormAPIQueryKeys::successMessage)));
  EXPECT_EQ(map.at(std::string(FormAPIQueryKeys::successMessage)).value, "Thanks!");
  EXPECT_EQ(map.at(std::string(FormAPIQueryKeys::submitValue)).value, "Send");
  EXPECT_EQ(map.at(std::string(FormAPIQueryKeys::resetValue)).value, "Clear");
}

}  // namespace
}  // namespace omcore
