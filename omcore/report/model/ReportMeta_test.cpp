/*
 * Pins how report metadata is read from JSON and then queried in memory. The permission and export
 * cases turn a JSON literal into a dictionary and build the type from it, while the lookup and
 * comment cases fill a ReportMeta by hand and read no JSON. Expected failures are caught and
 * compared with a complete ParsingError, so the key or message inside the error is pinned along
 * with its kind.
 */
#include "omcore/report/model/ReportMeta.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/ParsingError.h"
#include "testing/Await.h"

namespace omcore {
namespace {

JSONDictionary reportMetaTestObject(const char* json) { return JSONDictionary(nlohmann::ordered_json::parse(json)); }

TEST(Permissions, ReadsSixFlagsEachFalseWhenMissingOrUnusable) {
  EXPECT_EQ(Permissions(reportMetaTestObject("{}")), Permissions());
  // A boolean, the text "true" and the number 1 all count as set.
  const Permissions all(reportMetaTestObject(
      R"({"add":true,"edit":"true","bulkedit":1,"duplicate":true,"delete":true,"export":true})"));
  EXPECT_TRUE(all.add && all.edit && all.bulkEdit && all.duplicate && all.delete_ && all.export_);
  // Neither the text "yes" nor an array can be read as a flag; both give false instead of an
  // error.
  const Permissions some(reportMetaTestObject(R"({"add":"yes","edit":[],"bulkEdit":true,"delete":true})"));
  EXPECT_FALSE(some.add);
  EXPECT_FALSE(some.edit);
  EXPECT_FALSE(some.bulkEdit);  // the key is "bulkedit"
  EXPECT_TRUE(some.delete_);
  EXPECT_EQ(Permissions::Keys::bulkEdit, "bulkedit");
}

TEST(MetaExportConfig, ReadsThreeRequiredTextsWithAnExactOrientation) {
  struct Case {
    const char* json;
    std::optional<MetaExportConfig> expected;
    const char* failingKey;
  };
  // An orientation that is present but not exactly "landscape" gives portrait, so "Landscape" and
  // an empty text both succeed, while a missing key fails. The numeric margin 0 is accepted and
  // kept as the text "0".
  const Case cases[] = {
      {R"({"margin":"5","page_size":"A4","orientation":"landscape"})",
       MetaExportConfig("5", PDFOrientation::landscape, "A4"), nullptr},
      {R"({"margin":"5","page_size":"A4","orientation":"portrait"})",
       MetaExportConfig("5", PDFOrientation::portrait, "A4"), nullptr},
      {R"({"margin":"5","page_size":"A4","orientation":"Landscape"})",
       MetaExportConfig("5", PDFOrientation::portrait, "A4"), nullptr},
      {R"({"margin":0,"page_size":"letter","orientation":""})", MetaExportConfig("0", PDFOrientation::portrait, "letter"),
       nullptr},
      {R"({"margin":"5","orientation":"landscape"})", std::nullopt, "page_size"},
      {R"({"page_size":"A4","orientation":"landscape"})", std::nullopt, "margin"},
      {R"({"margin":"5","page_size":"A4"})", std::nullopt, "orientation"},
      {R"({"page_size":"A4"})", std::nullopt, "margin"},  // read in order: margin first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto object = reportMetaTestObject(c.json);
    if (c.expected) {
      EXPECT_EQ(MetaExportConfig(object), *c.expected);
    } else {
      const auto error = testing::thrownError([&] { (void)MetaExportConfig(object); });
      // The assertion stops the test here when nothing was thrown, since the next line
      // dereferences the optional.
      ASSERT_TRUE(error.has_value());
      EXPECT_TRUE(*error == ParsingError::valueNotFound(c.failingKey)) << error->description();
    }
  }
}

// Every id here that is looked up successfully, except the plain column "a", occurs twice with
// different names, so the name returned shows which entry was found.
ReportMeta reportMetaTestLookups() {
  ReportMeta meta;
  meta.columns = {Column("a", "A", ColumnType::singleline, ColumnProperty::none(), {}, {}, ColumnAccessType::report),
                  Column("b", "B first", ColumnType::number, ColumnProperty::none(), {}, {}, ColumnAccessType::report),
                  Column("b", "B second", ColumnType::date, ColumnProperty::none(), {}, {}, ColumnAccessType::report)};
  meta.columns[0].subColumns = {
      Column("a_part", "Part", ColumnType::singleline, ColumnProperty::none(), {}, {}, ColumnAccessType::report)};
  ConditionalFormatting first;
  first.ruleID = "r1";
  first.ruleName = "First";
  // Copying keeps the rule id "r1", so the two formats differ in name alone.
  ConditionalFormatting second = first;
  second.ruleName = "Second";
  meta.conditionalFormattings = {first, second};
  meta.customActions = {CustomAction("f1", "One", "w1", std::nullopt, std::nullopt, false, false, true, false),
                        CustomAction("f1", "Two", "w2", std::nullopt, std::nullopt, false, false, true, false)};
  return meta;
}

TEST(ReportMeta, LookupsFindTheFirstMatchAndFailNamingTheId) {
  const auto meta = reportMetaTestLookups();
  EXPECT_EQ(meta.column("b")->displayName, "B first");
  EXPECT_EQ(meta.column("a_part"), std::nullopt);  // sub-columns are not searched
  // "A" is the display name of the first column and also its link name in another case; neither
  // makes it match.
  EXPECT_EQ(meta.column("A"), std::nullopt);
  EXPECT_EQ(meta.conditionalFormatting("r1").ruleName, "First");
  EXPECT_EQ(meta.customAction("f1").displayName, "One");

  // A missing column gives an empty optional, but a missing format or action throws, with the
  // requested id in the message.
  const auto noFormat = testing::thrownError([&] { (void)meta.conditionalFormatting("r9"); });
  ASSERT_TRUE(noFormat.has_value());
  EXPECT_TRUE(*noFormat == ParsingError::valueNotFound("no conditional format found with id: r9"))
      << noFormat->description();
  // "F1" differs from the stored "f1" only in case, so this also shows that ids are compared
  // exactly.
  const auto noAction = testing::thrownError([&] { (void)meta.customAction("F1"); });
  ASSERT_TRUE(noAction.has_value());
  EXPECT_TRUE(*noAction == ParsingError::valueNotFound("no custom action found with id: F1"))
      << noAction->description();
}

TEST(ReportMeta, CommentsFlags) {
  ReportMeta meta;
  EXPECT_FALSE(meta.isCommentsEnabled());
  EXPECT_FALSE(meta.isReadOnlyComments());
  meta.recordComments = ReportMeta::RecordComments{true, false};
  EXPECT_TRUE(meta.isCommentsEnabled());
  EXPECT_FALSE(meta.isReadOnlyComments());
  // The two flags are independent: comments can be reported as read-only while they are not
  // enabled.
  meta.recordComments = ReportMeta::RecordComments{false, true};
  EXPECT_FALSE(meta.isCommentsEnabled());
  EXPECT_TRUE(meta.isReadOnlyComments());
}

}  // namespace
}  // namespace omcore
