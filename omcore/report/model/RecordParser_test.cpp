/*
 * Turns JSON report replies into records and column values and compares the results with tables of
 * expected text. The describe helpers flatten a parsed value, however deeply nested, into one
 * line, so a change to their format has to be matched in the tables of both large tests. The
 * fixture's tests build a fresh parser and either run a whole record through `record` or a single
 * column through `recordValue`. The tests after them need no fixture and cover positions, size
 * texts and the lookups on a finished `Record`. A test that checks an optional or a list length
 * with ASSERT does so before reading from it, so a failure stops there instead of dereferencing
 * nothing.
 */
#include "omcore/report/model/Record.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "omcore/app/ReportInfo.h"
#include "omcore/core/ParsingError.h"
#include "omcore/page/PlatformHosts.h"
#include "omcore/report/model/ReportHierarchy.h"
#include "testing/CommaDecimalLocale.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

// Declared ahead of its body because it and `recordParserTestDescribeSubValues` call each other: a
// name or address holds sub values, and those are described like top-level ones.
std::string recordParserTestDescribe(const RecordValueKind& value);

// Writes "no-props" for absent properties, which keeps a file without them apart from one whose
// properties have no download type, shown as "-" in the last place. The component and the
// supplementary parameters are not part of the text, so a test that cares about them has to look
// at the value itself.
std::string recordParserTestProps(const std::optional<FileDownloadAPIServiceProperties>& p) {
  if (!p) return "no-props";
  return "props(" + p->recordID + "," + p->fieldLinkName + "," +
         (p->downloadType ? std::string(rawValue(*p->downloadType)) : "-") + ")";
}

// Puts a space before each entry, so the result can follow the parent's text directly and is empty
// when there are no sub values: "name(Ann Lee" plus " first_name=text(Ann)" plus ")".
std::string recordParserTestDescribeSubValues(const std::vector<RecordValue>& values) {
  std::string text;
  for (const auto& v : values) text += " " + v.column().linkName + "=" + recordParserTestDescribe(v.value);
  return text;
}

// Gives each kind its own prefix, so a plain text "5" and a linked record "5" do not compare
// equal. An absent optional is written as "-", which means a value that really is "-" reads the
// same as a missing one; fixtures should avoid it. Separators are not escaped either.
std::string recordParserTestDescribe(const RecordValueKind& value) {
  using C = RecordValueKind::Case;
  // The switch has no default, so a compiler that warns about unhandled enumerators can point at a
  // kind added later. Such a kind would print as "?" until it gets a case here.
  switch (value.kind()) {
    case C::text:
      return "text(" + value.getIf<RecordText>()->value + ")";
    case C::file: {
      const auto& f = *value.getIf<RecordFile>();
      return "file(" + f.size.value_or("-") + "|" + f.valueUrl + "|" + recordParserTestProps(f.apiServiceProperties) +
             ")";
    }
    case C::name: {
      const auto& n = *value.getIf<RecordName>();
      return "name(" + n.value + recordParserTestDescribeSubValues(n.subValues) + ")";
    }
    case C::address: {
      const auto& a = *value.getIf<RecordAddress>();
      return "address(" + a.value + "|" + a.latitude.value_or("-") + "|" + a.longitude.value_or("-") +
             recordParserTestDescribeSubValues(a.subValues) + ")";
    }
    case C::phoneNumber: {
      const auto& p = *value.getIf<RecordPhoneNumber>();
      return "phone(" + p.value + "|" + p.flag.value_or("-") + "|" + p.link.value_or("-") + ")";
    }
    case C::link: {
      const auto& l = *value.getIf<RecordLink>();
      return "link(" + l.value + "|" + l.link + "|" + l.title.value_or("-") + ")";
    }
    case C::linkedRecords: {
      // The delimiter goes in square brackets before the records, and each record ends with ";". A
      // list without records therefore still shows its kind, as in "linked[-]()", and cannot be
      // mistaken for the empty text "text()".
      const auto& l = *value.getIf<RecordValueKind::LinkedRecords>();
      std::string text = "linked[" + l.delimiter.value_or("-") + "](";
      for (const auto& r : l.records) {
        text += r.value + "#" + r.recordID.value_or("-") + "#" + recordParserTestProps(r.apiServiceProperties) + ";";
      }
      return text + ")";
    }
    case C::choices: {
      const auto& c = *value.getIf<RecordValueKind::Choices>();
      std::string text = "choices[" + c.delimiter.value_or("-") + "](";
      for (const auto& choice : c.choices) text += choice.key + "=" + choice.value + ";";
      return text + ")";
    }
    // Both flags are spelled out, so one that was dropped in parsing shows up in the comparison.
    // In the large fixture `has_annotation` arrives as the text "true" and prints "annotated", no
    // render details print "-", and the number 9 for the related record prints as text.
    case C::arData: {
      const auto& a = *value.getIf<RecordARData>();
      return "ar(" + a.value + "|" + a.thumbnailKey + "|" + a.modelKey + "|" + a.modelURL + "|" +
             (a.hasAnnotation ? "annotated" : "plain") + "|" + (a.hasRenderDetails ? "render" : "-") + "|" +
             a.relatedRecordID.value_or("-") + "|" + recordParserTestProps(a.apiServiceProperties) + ")";
    }
    // Describes the elements by recursion in list order, so both the order and the number of
    // parsed values count in a comparison.
    case C::values: {
      std::string text = "values(";
      for (const auto& v : *value.getIf<std::vector<RecordValueKind>>()) text += recordParserTestDescribe(v) + ";";
      return text + ")";
    }
  }
  return "?";
}

// Uses one name for the first two constructor arguments, so a test can look a column up, and find
// its JSON key, by the name it passed. `isLinked` is set afterwards because it is not passed to
// the constructor.
Column recordParserTestColumn(const std::string& name, ColumnType type, bool linked = false) {
  Column column(name, name, type, ColumnProperty::none(), true, true, ColumnAccessType::report);
  column.isLinked = linked;
  return column;
}

// The link name "All_Orders" is checked again in the large fixture test, where a file's download
// properties must carry this component.
std::shared_ptr<const ComponentProtocol> recordParserTestComponent() {
  return std::make_shared<const ReportInfo>(std::nullopt, "acme", "orders", "All_Orders", ComponentType::report,
                                            std::nullopt, std::nullopt, false, std::nullopt);
}

class RecordParserTest : public testing::ServiceTest {
 protected:
  // Resets the platform hosts before the base class tears down, so that host settings from one
  // test do not decide in the next which file links get download properties.
  void TearDown() override {
    PlatformHosts::reset();
    ServiceTest::TearDown();
  }

  // Fills the members by position in the order `RecordParser` declares them, so a member added or
  // moved there must be matched here. The null hierarchy is what lets a record keep its blueprint
  // flag; a test of related reports sets it on the returned copy.
  RecordParser parser() const { return RecordParser{recordParserTestComponent(), std::nullopt, nullptr, std::nullopt,
                                                    std::nullopt, std::nullopt, JSONDictionary()}; }

  // Reads one column without building a record, so the record id comes from the argument and not
  // from an "ID" in the JSON. The default "7" is what shows up in expectations such as
  // "props(7,F,image)"; pass `std::nullopt` to test a value that has no record.
  std::string valueOf(const char* json, const Column& column, std::optional<std::string> recordID = "7") const {
    // The parsed value is a temporary that lives until the end of this full expression, long
    // enough for the description to be built as an independent string.
    return recordParserTestDescribe(
        parser().recordValue(JSONDictionary(nlohmann::ordered_json::parse(json)), column, recordID).value);
  }
};

// Parses one record holding many column kinds side by side, so it also shows that a value which
// falls back or drops entries does not disturb its neighbours. Record-level members such as
// actions, rules and position are read from the same object.
TEST_F(RecordParserTest, AFixtureWithEveryColumnTypeInEachShape) {
  Column name = recordParserTestColumn("Customer", ColumnType::name);
  // The parts are read from the "Customer_OMSUBFIELDS" object and come out in the order of these
  // sub columns. A part can itself be a list: "last_name" is ["L", "ee"] and becomes
  // "values(text(L);text(ee);)".
  name.subColumns = {recordParserTestColumn("first_name", ColumnType::singleline),
                     recordParserTestColumn("last_name", ColumnType::singleline)};
  Column address = recordParserTestColumn("Where", ColumnType::address);
  Column latitude = recordParserTestColumn("lat_part", ColumnType::singleline);
  // The property, not the link name, marks this part as the latitude. Its value "18.5" then
  // appears twice in the result: as the address's latitude and as an ordinary sub value under
  // "lat_part". The longitude works the same way, with the number 73.8 turned into text.
  latitude.property = ColumnProperty::addressSubColumn({AddressSubColumnProperty::CoordinateType::latitude});
  Column longitude = recordParserTestColumn("lon_part", ColumnType::singleline);
  longitude.property = ColumnProperty::addressSubColumn({AddressSubColumnProperty::CoordinateType::longitude});
  address.subColumns = {recordParserTestColumn("city", ColumnType::singleline), latitude, longitude};
  Column subform = recordParserTestColumn("Lines", ColumnType::subForm, true);
  // Expected back as "linked[; ]". The other linked columns set no delimiter and show "-", so the
  // test tells a passed-on delimiter from a missing one.
  subform.choiceDelimiter = "; ";

  ReportMeta meta;
  // The parsed values follow this order and not that of the JSON members. The expected list below
  // is matched by index, so a column inserted here needs its entry at the same place there, and
  // the index used for "Invoices" may have to move too.
  meta.columns = {
      recordParserTestColumn("Title", ColumnType::singleline),
      recordParserTestColumn("Tags", ColumnType::multiline),
      recordParserTestColumn("Missing", ColumnType::email),
      recordParserTestColumn("Count", ColumnType::number),
      recordParserTestColumn("When", ColumnType::unknown),
      recordParserTestColumn("Price", ColumnType::currency),
      recordParserTestColumn("Prices", ColumnType::currency),
      recordParserTestColumn("Invoices", ColumnType::fileupload),
      recordParserTestColumn("Photo", ColumnType::image),
      recordParserTestColumn("Clips", ColumnType::video),
      recordParserTestColumn("Scans", ColumnType::signature),
      recordParserTestColumn("Voice", ColumnType::audio),
      recordParserTestColumn("Color", ColumnType::singleselect),
      recordParserTestColumn("Owner", ColumnType::userSingleSelect, true),
      recordParserTestColumn("Blank", ColumnType::inlineSingleSelect),
      recordParserTestColumn("Parts", ColumnType::multiselect, true),
      recordParserTestColumn("Sizes", ColumnType::multiselect),
      recordParserTestColumn("Orphans", ColumnType::userMultiSelect, true),
      recordParserTestColumn("Sites", ColumnType::url),
      recordParserTestColumn("Site", ColumnType::url),
      recordParserTestColumn("Pair", ColumnType::url),
      recordParserTestColumn("Word", ColumnType::url),
      recordParserTestColumn("Query", ColumnType::url),
      subform,
      recordParserTestColumn("NoLines", ColumnType::subForm),
      recordParserTestColumn("Ext", ColumnType::externalfield),
      recordParserTestColumn("Exts", ColumnType::externalfield),
      recordParserTestColumn("Phone", ColumnType::phoneNumber),
      recordParserTestColumn("Phones", ColumnType::phoneNumber),
      name,
      recordParserTestColumn("Alias", ColumnType::name),
      address,
      recordParserTestColumn("Model", ColumnType::ar),
  };
  // Several lists hold an entry that must drop out without taking the rest along: the invoice of
  // size "big", the part without "linkrecid", the site without "urlvalue". When nothing is left,
  // as in "Orphans", the value becomes empty text. Blank entries depend on the column kind: "Tags"
  // keeps its blank as "text()", while "Sizes" drops it and yields only S and M.
  const auto json = nlohmann::ordered_json::parse(R"json({
    "ID": 1001,
    "Title": "Widget",
    "Tags": ["a", "", "b"],
    "Count": 12,
    "When": {"not": "text"},
    "Price": "2500", "Price-rawdata": "2500.00",
    "Prices": ["1", "2"],
    "Invoices": [{"size": "2048", "value": "/files/a.pdf"}, {"size": "big", "value": "/files/b.pdf"},
                 {"size": 0, "value": "https://export.mintara.example/x/c.pdf"}],
    "Photo": {"size": 5242880, "value": "https://elsewhere.example/p.png"},
    "Clips": ["/v/1.mp4", "<img src=\"/v/2.png\">"],
    "Scans": "/s/1.png, https://platform.test/s/2.png",
    "Voice": "<img class=\"x\" src='/a/voice.m4a'>",
    "Color": "Red",
    "Owner": {"linkrecid": 5, "value": "Ann"},
    "Blank": "",
    "Parts": [{"linkrecid": "p1", "value": "Bolt"}, {"value": "no id"}, {"linkrecid": "p3", "value": 3}],
    "Sizes": ["S", "", "M"],
    "Orphans": [{"value": "x"}],
    "Sites": [{"urlvalue": "A", "urllink": "https://a.example"}, {"nourl": 1}, {"urlvalue": "B"}],
    "Site": {"urlvalue": "Docs", "urllink": "https://docs.example/p"},
    "Pair": "{\"urlvalue\":\"One\",\"urllink\":\"https://one.example\"},{\"urlvalue\":\"Two\",\"urllink\":\"https://two.example\"}",
    "Word": "plain",
    "Query": {"urlvalue": "Q", "urllink": "https://q.example/search?q=a b&x"},
    "Lines": [{"linkrecid": "L1", "value": "first"}, {"linkrecid": 2, "value": 20}],
    "NoLines": [],
    "Ext": "<a href='https://ext.example/r/1' title='Open'>Ext One</a>",
    "Exts": ["<a href=\"https://ext.example/2\">Two</a>", "no anchor", "<a href=\"https://ext.example/3\">Three</a>"],
    "Phone": {"value": "+1 555", "flag": "us", "to-tel": "tel:+1555"},
    "Phones": [{"value": "1"}, {"flag": "none"}, {"value": "2", "to-tel": "not a url"}],
    "Customer_OMSUBFIELDS": {"formattedname": "Ann Lee", "first_name": "Ann", "last_name": ["L", "ee"]},
    "Alias": "Just text",
    "Where": {"address": "1 Main St", "city": "Pune", "lat_part": "18.5", "lon_part": 73.8},
    "Model": {"model_name": "Chair", "thumbnail_file_key": "t1", "model_file_key": "m1",
              "model_file_url": "https://platform.test/m1.glb", "has_annotation": "true", "related_rec_id": 9},
    "customActions": [11, 99, 12],
    "conditionalFormatings": [2],
    "lat": "12.97", "lon": 77.59,
    "om_recordcomments": {"count": 3},
    "om_blueprint": true
  })json");
  // Listed as 12 then 11, the reverse of the record's [11, 99, 12]. The result must be 11 then 12,
  // which shows that the record's order wins, that the unknown 99 is skipped, and that JSON
  // numbers match ids held as text.
  meta.customActions = {
      CustomAction("12", "Ship", "wf2", std::nullopt, std::nullopt, true, false, true, false),
      CustomAction("11", "Approve", "wf1", std::nullopt, std::nullopt, true, false, true, false),
  };
  // The fifth argument decides how a rule gets onto a record. This one has false and applies
  // although the record does not list it. "chosen" has true and is listed as 2, so it applies;
  // "other" has true and is not listed, so it is left out.
  ConditionalFormatting always{"1", "always", {"Title"}, {}, false, ConditionalFormatting::FormattingType::field};
  ConditionalFormatting chosen{"2", "chosen", {"Title"}, {}, true, ConditionalFormatting::FormattingType::field};
  ConditionalFormatting other{"3", "other", {"Title"}, {}, true, ConditionalFormatting::FormattingType::field};
  // Kept out of id order on purpose for the check below: the result must be 2 then 1, following
  // the report's order.
  meta.conditionalFormattings = {chosen, always, other};

  const Record record = parser().record(JSONDictionary(json), meta);
  EXPECT_EQ(record.recordID, "1001");
  // Sizes are the byte count divided by 1024: 2048 gives 2.00 KB and 5242880 gives 5120.00 KB.
  // Download properties depend on the link: a relative path or a platform or export host gets
  // them, "elsewhere.example" gets "no-props". One text can also yield several values: "Scans" is
  // split at its comma and "Pair" at the comma between its two JSON objects. In "Query" the blank
  // becomes %20 and the inner & becomes %26.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Title", "text(Widget)"},
      {"Tags", "values(text(a);text();text(b);)"},
      {"Missing", "text()"},
      {"Count", "text(12)"},
      {"When", "text()"},
      {"Price", "text(2500)"},
      {"Prices", "values(text(1);text(2);)"},
      {"Invoices",
       "values(file(2.00 KB|/files/a.pdf|props(1001,Invoices,-));"
       "file(0.00 KB|https://export.mintara.example/x/c.pdf|props(1001,Invoices,-));)"},
      {"Photo", "file(5120.00 KB|https://elsewhere.example/p.png|no-props)"},
      {"Clips", "values(file(-|/v/1.mp4|props(1001,Clips,-));file(-|/v/2.png|props(1001,Clips,-));)"},
      {"Scans",
       "values(file(-|/s/1.png|props(1001,Scans,-));file(-|https://platform.test/s/2.png|props(1001,Scans,-));)"},
      {"Voice", "file(-|/a/voice.m4a|props(1001,Voice,-))"},
      {"Color", "choices[-](Red=Red;)"},
      {"Owner", "linked[-](Ann#5#no-props;)"},
      {"Blank", "text()"},
      {"Parts", "linked[-](Bolt#p1#no-props;3#p3#no-props;)"},
      {"Sizes", "choices[-](S=S;M=M;)"},
      {"Orphans", "text()"},
      {"Sites", "values(link(A|https://a.example|-);text(B);)"},
      {"Site", "link(Docs|https://docs.example/p|-)"},
      {"Pair", "values(link(One|https://one.example|-);link(Two|https://two.example|-);)"},
      {"Word", "text(plain)"},
      {"Query", "link(Q|https://q.example/search?q=a%20b%26x|-)"},
      {"Lines", "linked[; ](first#L1#props(1001,Lines,image);20#2#props(1001,Lines,image);)"},
      {"NoLines", "linked[-]()"},
      {"Ext", "link(Ext One|https://ext.example/r/1|Open)"},
      {"Exts", "values(link(Two|https://ext.example/2|-);link(Three|https://ext.example/3|-);)"},
      {"Phone", "phone(+1 555|us|tel:+1555)"},
      {"Phones", "values(phone(1|-|-);phone(2|-|-);)"},
      {"Customer", "name(Ann Lee first_name=text(Ann) last_name=values(text(L);text(ee);))"},
      {"Alias", "text(Just text)"},
      {"Where", "address(1 Main St|18.5|73.8 city=text(Pune) lat_part=text(18.5) lon_part=text(73.8))"},
      {"Model", "ar(Chair|t1|m1|https://platform.test/m1.glb|annotated|-|9|props(1001,Model,image))"},
  };
  // Stops the test on a wrong count, since the loop below indexes both lists with one counter.
  ASSERT_EQ(record.recordValues.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(record.recordValues[i].column().linkName, expected[i].first);
    // The column name is added to the message because the descriptions alone do not say which
    // column failed.
    EXPECT_EQ(recordParserTestDescribe(record.recordValues[i].value), expected[i].second) << expected[i].first;
  }
  ASSERT_EQ(record.customActions.size(), 2u);
  EXPECT_EQ(record.customActions[0].functionId, "11");
  EXPECT_EQ(record.customActions[1].functionId, "12");
  ASSERT_EQ(record.conditionalFormattings.size(), 2u);
  EXPECT_EQ(record.conditionalFormattings[0].ruleID, "2");
  EXPECT_EQ(record.conditionalFormattings[1].ruleID, "1");
  ASSERT_TRUE(record.location);
  // The latitude arrives as text and the longitude as a number, so this covers both forms in one
  // position.
  EXPECT_EQ(*record.location, (RecordLocation{12.97, 77.59}));
  EXPECT_EQ(record.recordComments, Record::RecordComments{3});
  EXPECT_TRUE(record.hasBluePrint);
  // Index 7 is "Invoices", and its first element is the 2048-byte file. The component and
  // parameters are checked directly here because the description leaves them out.
  const auto& invoice = *record.recordValues[7].value.getIf<std::vector<RecordValueKind>>()->at(0).getIf<RecordFile>();
  EXPECT_EQ(invoice.apiServiceProperties->component->linkName(), "All_Orders");
  EXPECT_TRUE(invoice.apiServiceProperties->supplementaryParameters.empty());

  // A related report's records are never in a blueprint.
  Record parentRecord;
  auto related = parser();
  // The JSON is the same as before, with "om_blueprint" true, so the hierarchy alone turns the
  // flag off. An empty parent record is enough, as its presence is what counts.
  related.hierarchy = std::make_shared<const ReportHierarchy>(recordParserTestComponent(), parentRecord);
  EXPECT_FALSE(related.record(JSONDictionary(json), meta).hasBluePrint);
}

// Runs one column per case through `valueOf`, mostly with input that is missing, malformed or of
// another shape than the column expects. The usual outcome is a step down to plain text, and to
// empty text when the input is neither text nor number.
TEST_F(RecordParserTest, EdgeCasesOfColumnValues) {
  // Has coordinate parts but no other sub columns. When the parts are missing from the JSON, the
  // address's own "latitude" and "longitude" are used instead, but only as a pair: with "latitude"
  // alone both stay "-".
  Column address = recordParserTestColumn("Where", ColumnType::address);
  Column latitude = recordParserTestColumn("lat_part", ColumnType::singleline);
  latitude.property = ColumnProperty::addressSubColumn({AddressSubColumnProperty::CoordinateType::latitude});
  Column longitude = recordParserTestColumn("lon_part", ColumnType::singleline);
  longitude.property = ColumnProperty::addressSubColumn({AddressSubColumnProperty::CoordinateType::longitude});
  address.subColumns = {latitude, longitude};
  struct Case {
    const char* name;
    const char* json;
    Column column;
    // `std::nullopt` stands for a value outside any saved record. Files and AR data then fall back
    // to text, since their download properties need a record id, whereas subform rows are kept
    // with "no-props".
    std::optional<std::string> recordID;
    std::string expected;
  };
  // Some neighbouring cases differ in one detail that matters. An empty URL text is an empty list,
  // "values()", but a missing one is "text()". A size of "10" is 10 / 1024, about 0.0098, shown as
  // 0.01 KB. A host that merely begins with the export host's name and goes on to another domain
  // gets no download properties, so the end of the host name has to match as well.
  const std::vector<Case> cases = {
      {"file without record id", R"({"F": [{"size": 1, "value": "/a.png"}]})",
       recordParserTestColumn("F", ColumnType::fileupload), std::nullopt, "text()"},
      {"file text without record id", R"({"F": "/a.png"})", recordParserTestColumn("F", ColumnType::image),
       std::nullopt, "text(/a.png)"},
      {"file object on another host", R"({"F": {"size": "10", "value": "https://cdn.example/a.png"}})",
       recordParserTestColumn("F", ColumnType::image), "7", "file(0.01 KB|https://cdn.example/a.png|no-props)"},
      {"host containing the export word is not an export host",
       R"({"F": {"size": "10", "value": "https://export.mintara.example.evil.example/a.png"}})",
       recordParserTestColumn("F", ColumnType::image), "7",
       "file(0.01 KB|https://export.mintara.example.evil.example/a.png|no-props)"},
      {"family host", R"({"F": {"size": "10", "value": "https://creatorapp.mintara.eu/a.png"}})",
       recordParserTestColumn("F", ColumnType::image), "7",
       "file(0.01 KB|https://creatorapp.mintara.eu/a.png|props(7,F,image))"},
      {"file object that is no file, then text fallback", R"({"F": {"size": "x", "value": "/a.png"}})",
       recordParserTestColumn("F", ColumnType::fileupload), "7", "text()"},
      {"file text encoded to a URL", R"({"F": "/a b.png"})", recordParserTestColumn("F", ColumnType::fileupload), "7",
       "file(-|/a%20b.png|props(7,F,-))"},
      {"empty file text", R"({"F": ""})", recordParserTestColumn("F", ColumnType::fileupload), "7", "text()"},
      {"single select empty", R"({"S": ""})", recordParserTestColumn("S", ColumnType::singleselect), "7", "text()"},
      {"linked single select with an empty object", R"({"S": {}})",
       recordParserTestColumn("S", ColumnType::singleselect, true), "7", "text()"},
      {"linked single select with a number", R"({"S": 4})", recordParserTestColumn("S", ColumnType::singleselect, true),
       "7", "choices[-](4=4;)"},
      {"multi select not linked ignores objects", R"({"M": [{"linkrecid": "1", "value": "x"}]})",
       recordParserTestColumn("M", ColumnType::multiselect), "7", "text()"},
      {"url empty text", R"({"U": ""})", recordParserTestColumn("U", ColumnType::url), "7", "values()"},
      {"url missing", R"({})", recordParserTestColumn("U", ColumnType::url), "7", "text()"},
      {"url text that is not JSON", R"({"U": "{broken"})", recordParserTestColumn("U", ColumnType::url), "7",
       "text({broken)"},
      {"url object without urlvalue falls to text", R"({"U": {"urllink": "https://x.example"}})",
       recordParserTestColumn("U", ColumnType::url), "7", "text()"},
      {"external field without href", R"({"X": "<a title='t'>Name</a>"})",
       recordParserTestColumn("X", ColumnType::externalfield), "7", "text(Name)"},
      {"external field plain", R"({"X": "just text"})", recordParserTestColumn("X", ColumnType::externalfield), "7",
       "text(just text)"},
      {"phone object without value", R"({"P": {"flag": "x"}})", recordParserTestColumn("P", ColumnType::phoneNumber),
       "7", "text()"},
      {"name list", R"({"N_OMSUBFIELDS": [{"formattedname": "A"}, {"x": 1}, {"formattedname": "B"}]})",
       recordParserTestColumn("N", ColumnType::name), "7", "values(name(A);name(B);)"},
      {"name empty object falls back", R"({"N_OMSUBFIELDS": {}, "N": "Plain"})",
       recordParserTestColumn("N", ColumnType::name), "7", "text(Plain)"},
      {"address coordinates missing fall back", R"({"Where": {"address": "A", "latitude": "1", "longitude": "2"}})",
       address, "7", "address(A|1|2 lat_part=text() lon_part=text())"},
      {"address with one coordinate only", R"({"Where": {"address": "A", "latitude": "1"}})", address, "7",
       "address(A|-|- lat_part=text() lon_part=text())"},
      {"address list", R"({"Where": [{"address": "A"}, {"city": "x"}]})",
       recordParserTestColumn("Where", ColumnType::address), "7", "values(address(A|-|-);)"},
      {"ar without record id", R"({"R": {"model_name": "m"}})", recordParserTestColumn("R", ColumnType::ar),
       std::nullopt, "text()"},
      {"ar missing a required key", R"({"R": {"model_name": "m", "thumbnail_file_key": "t", "model_file_key": "k", "model_file_url": "https://x.example/m"}})",
       recordParserTestColumn("R", ColumnType::ar), "7", "text()"},
      {"subform not a list", R"({"L": "rows"})", recordParserTestColumn("L", ColumnType::subForm), "7", "text(rows)"},
      {"subform without record id", R"({"L": [{"value": "a"}]})", recordParserTestColumn("L", ColumnType::subForm),
       std::nullopt, "linked[-](a#-#no-props;)"},
      {"currency list", R"({"C": ["1", "2"], "C-rawdata": ["9"]})", recordParserTestColumn("C", ColumnType::currency),
       "7", "values(text(1);text(2);)"},
      // Each kind reads a text value first and its lists and objects after: every form still
      // gives what it gave when the lists were tried first.
      {"url text of blanks is an empty list", R"({"U": " \n "})", recordParserTestColumn("U", ColumnType::url), "7",
       "values()"},
      {"url text with blanks before its objects",
       R"({"U": " {\"urlvalue\":\"A\",\"urllink\":\"https://a.example\"}"})",
       recordParserTestColumn("U", ColumnType::url), "7", "values(link(A|https://a.example|-);)"},
      {"url text of a list is text", R"({"U": "[{\"urlvalue\":\"A\"}]"})", recordParserTestColumn("U", ColumnType::url),
       "7", "text([{\"urlvalue\":\"A\"}])"},
      {"url number", R"({"U": 5})", recordParserTestColumn("U", ColumnType::url), "7", "text(5)"},
      {"url list of texts", R"({"U": ["https://a.example"]})", recordParserTestColumn("U", ColumnType::url), "7",
       "text()"},
      {"file number", R"({"F": 12})", recordParserTestColumn("F", ColumnType::fileupload), "7", "file(-|12|props(7,F,-))"},
      {"file text on another host", R"({"F": "https://cdn.example/a.png"})",
       recordParserTestColumn("F", ColumnType::image), "7", "file(-|https://cdn.example/a.png|no-props)"},
      {"file image element in capitals is not read as one", R"({"F": "<IMG src='/a.png'>"})",
       recordParserTestColumn("F", ColumnType::image), "7", "file(-|%3CIMG%20src='/a.png'%3E|props(7,F,image))"},
      {"file list of numbers", R"({"F": [1, 2]})", recordParserTestColumn("F", ColumnType::fileupload), "7", "text()"},
      {"phone text", R"({"P": "555 0100"})", recordParserTestColumn("P", ColumnType::phoneNumber), "7",
       "text(555 0100)"},
      {"phone list of texts", R"({"P": ["555"]})", recordParserTestColumn("P", ColumnType::phoneNumber), "7", "text()"},
      {"address text", R"({"Where": "1 Main St"})", address, "7", "text(1 Main St)"},
      {"address number", R"({"Where": 7})", address, "7", "text(7)"},
      {"external field list with a number", R"({"X": ["<a href='https://x.example'>A</a>", 1]})",
       recordParserTestColumn("X", ColumnType::externalfield), "7", "text()"},
      {"external field number", R"({"X": 3})", recordParserTestColumn("X", ColumnType::externalfield), "7", "text(3)"},
      {"text column list of numbers", R"({"T": [1, 2]})", recordParserTestColumn("T", ColumnType::singleline), "7",
       "text()"},
      {"text column object", R"({"T": {"a": "b"}})", recordParserTestColumn("T", ColumnType::singleline), "7", "text()"},
      {"text column boolean", R"({"T": true})", recordParserTestColumn("T", ColumnType::singleline), "7", "text()"},
      {"currency number", R"({"C": 2.5, "C-rawdata": "2.50"})", recordParserTestColumn("C", ColumnType::currency), "7",
       "text(2.5)"},
  };
  for (const auto& c : cases) {
    // Uses EXPECT so that one failing case does not hide the ones after it; the case name
    // identifies it in the output.
    EXPECT_EQ(valueOf(c.json, c.column, c.recordID), c.expected) << c.name;
  }
}

// Bad subform rows are the exception to falling back: they throw out of `record`, so the whole
// record is lost and not just the column. A non-text, non-numeric "ID" does the same.
TEST_F(RecordParserTest, SubformRowsThatFailTheRecord) {
  struct Case {
    const char* name;
    const char* rows;
    bool linked;
    Error expected;
  };
  // In the first case the first row is good and the second lacks its value, so one bad row is
  // enough. "linkrecid" is required only when the column is linked; the unlinked case in the
  // previous test accepts a row without it.
  const std::vector<Case> cases = {
      {"row without value", R"([{"linkrecid": "1", "value": "a"}, {"linkrecid": "2"}])", true,
       Error(ParsingError::valueNotFound("value"))},
      {"value neither text nor number", R"([{"value": ["a"]}])", false, Error(ParsingError::valueNotFound("value"))},
      {"linked row without linkrecid", R"([{"value": "a"}])", true, Error(ParsingError::valueNotFound("linkrecid"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReportMeta meta;
    meta.columns = {recordParserTestColumn("L", ColumnType::subForm, c.linked)};
    // Splices the rows into a complete record object with a valid "ID", so an error can come only
    // from the subform.
    const auto json = nlohmann::ordered_json::parse(std::string(R"({"ID": "1", "L": )") + c.rows + "}");
    const auto error = testing::thrownError([&] { (void)parser().record(JSONDictionary(json), meta); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, c.expected);
  }
  ReportMeta meta;
  // The meta has no columns here, which leaves the boolean "ID" as the only thing that can throw.
  const auto error = testing::thrownError(
      [&] { (void)parser().record(JSONDictionary(nlohmann::ordered_json::parse(R"({"ID": true})")), meta); });
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, Error(ParsingError::valueNotFound("ID")));
}

// Optional record-level members that are incomplete or unreadable are left unset and do not make
// the record fail.
TEST_F(RecordParserTest, RecordLevelMembersFallBack) {
  struct Case {
    const char* json;
    bool location;
    std::optional<std::int64_t> comments;
  };
  // A position needs both coordinates, each a number or numeric text: "lat" alone or "east" for
  // "lon" gives none. Zero is a real coordinate, so 0 with "-0.0" does give one. The comment count
  // is stricter: the text "3" is refused, while the number 0 counts as present.
  for (const auto& c : std::vector<Case>{{R"({"ID": "1", "lat": "12.97"})", false, std::nullopt},
                                         {R"({"ID": "1", "lat": "12.97", "lon": "east"})", false, std::nullopt},
                                         {R"({"ID": "1", "lat": 0, "lon": "-0.0"})", true, std::nullopt},
                                         {R"({"ID": "1", "om_recordcomments": {"count": "3"}})", false, std::nullopt},
                                         {R"({"ID": "1", "om_recordcomments": {"count": 0}})", false, 0},
                                         {R"({"ID": "1", "om_recordcomments": [1]})", false, std::nullopt}}) {
    const auto record = parser().record(JSONDictionary(nlohmann::ordered_json::parse(c.json)), ReportMeta{});
    EXPECT_EQ(record.location.has_value(), c.location) << c.json;
    // Maps the comments to an optional count, so that "no comments member" and "zero comments"
    // stay different results in the comparison.
    EXPECT_EQ(record.recordComments ? std::optional(record.recordComments->count) : std::nullopt, c.comments) << c.json;
    EXPECT_FALSE(record.hasBluePrint);
    EXPECT_TRUE(record.customActions.empty());
  }
}

TEST(RecordLocationAndSize, EqualityHashAndSizes) {
  EXPECT_EQ((RecordLocation{0.0, 1}), (RecordLocation{-0.0, 1}));
  // The two zeros have different bit patterns but compare equal, so hashing the raw bits would
  // break hashed containers: equal positions could land in different buckets.
  EXPECT_EQ(hashValue(RecordLocation{0.0, 1}), hashValue(RecordLocation{-0.0, 1}));
  // Swapping the coordinates must change the hash, which rules out a symmetric combination such as
  // a plain sum or xor of the two.
  EXPECT_NE(hashValue(RecordLocation{1, 2}), hashValue(RecordLocation{2, 1}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A position with a NaN is unequal even to an identical one, so a lookup by such a key in a
  // hashed container finds nothing.
  EXPECT_NE((RecordLocation{nan, 1}), (RecordLocation{nan, 1}));
  // The whole text must be a number: "12 bytes" starts with one and still gives nothing. Exponents
  // are accepted, so "1e3" is 1000 / 1024, about 0.977, shown as 0.98 KB.
  for (const auto& [text, size] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {"2048", "2.00 KB"}, {"0", "0.00 KB"}, {"5242880", "5120.00 KB"}, {"1e3", "0.98 KB"}, {"x", std::nullopt},
           {"", std::nullopt}, {"12 bytes", std::nullopt}}) {
    EXPECT_EQ(RecordParser::size(text), size) << text;
  }
}

TEST(RecordLocationAndSize, SizesAreWrittenWithADecimalPointWhateverTheLocale) {
  // Stays in force until the end of the test, so both the check below and the calls to `size` run
  // under it.
  const testing::ScopedCommaDecimalLocale comma;
  // A machine may not have a locale with a decimal comma installed. The test is then skipped with
  // the reason, since it would prove nothing.
  if (!comma.active()) GTEST_SKIP() << comma.reason();
  char shown[16];
  // `snprintf` follows the current C locale, so this confirms the comma is in effect. Without it,
  // the expectations below would also pass under a locale with a decimal point.
  std::snprintf(shown, sizeof shown, "%0.2f", 2.0);
  ASSERT_STREQ(shown, "2,00");  // the thread formats with a comma now
  // Reading and writing must both ignore the locale: "1023.5" is read with its point, and "1,5" is
  // refused even though the comma is now the locale's decimal sign. 1023.5 / 1024 is about 0.9995
  // and rounds up to 1.00.
  for (const auto& [text, size] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {"2048", "2.00 KB"}, {"1536", "1.50 KB"}, {"5242880", "5120.00 KB"}, {"1e3", "0.98 KB"},
           {"1023.5", "1.00 KB"}, {"1,5", std::nullopt}}) {
    EXPECT_EQ(RecordParser::size(text), size) << text;
  }
}

// Reads each written size back as a number and compares it with the input divided by 1024, so a
// cut-off or altered digit anywhere in the long text is caught.
TEST(RecordLocationAndSize, SizesOfAnyMagnitudeAreWrittenWhole) {
  // Far past what a fixed buffer of a few dozen characters holds: the whole number, two decimals.
  for (const std::string text : {"1e100", "1e300", "1.7976931348623157e308", "-1e200"}) {
    SCOPED_TRACE(text);
    const std::optional<std::string> size = RecordParser::size(text);
    ASSERT_TRUE(size.has_value());
    // Doubles this large have no fractional part, so the two decimals must be zeros. A text cut
    // short would lose this ending.
    ASSERT_TRUE(size->ends_with(".00 KB")) << *size;
    // Drops the three characters of " KB" and keeps the number with its decimals.
    const std::string number = size->substr(0, size->size() - 3);
    double readBack = 0;
    // `from_chars` does not depend on the locale and reports where it stopped. The check on `end`
    // makes sure the number was consumed to its last character.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), readBack);
    EXPECT_EQ(error, std::errc());
    EXPECT_EQ(end, number.data() + number.size());
    // Exact equality is justified: 1024 is a power of two, so the division only lowers the
    // exponent, and writing out every digit lets the same double be read back.
    EXPECT_EQ(readBack, std::stod(text) / 1024);
    // The smallest case sets this bound: 1e100 / 1024 is about 9.77e96, which has 97 digits, and
    // ".00 KB" brings it to 103 characters.
    EXPECT_GT(size->size(), 100u);
  }
  EXPECT_EQ(RecordParser::size("-2048"), std::optional<std::string>("-2.00 KB"));
}

// Builds a record by hand, without the parser, to check which rule wins when several match and
// which actions the record allows.
TEST(RecordOperations, FormattingsValuesAndActions) {
  ConditionalFormatting first{"1", "a", {"X", "Y"}, {}, false, ConditionalFormatting::FormattingType::field};
  ConditionalFormatting second{"2", "b", {"X"}, {}, false, ConditionalFormatting::FormattingType::field};
  // A map rule names no fields, so `formatting` cannot find it by link name; `mapFormatting` picks
  // it by its type.
  ConditionalFormatting mapOld{"3", "m1", {}, {}, false, ConditionalFormatting::FormattingType::map};
  mapOld.formattingOptions.iconName = "pin";
  mapOld.formattingOptions.foregroundColor = "#111111";
  mapOld.formattingOptions.iconColor = "#222222";
  // A copy that differs in its id and lacks the icon colour. It is added later as the last map
  // rule, to show what happens when the winning rule is incomplete.
  ConditionalFormatting mapNew = mapOld;
  mapNew.ruleID = "4";
  mapNew.formattingOptions.iconColor.reset();
  Record record(std::vector<RecordValue>{{recordParserTestColumn("X", ColumnType::singleline), RecordValueKind::text("x")}});
  // The order matters, because the last match wins: "X" is named by rules 1 and 2 and gives 2,
  // while "Y" is named by rule 1 alone and gives 1.
  record.conditionalFormattings = {first, second, mapOld};
  EXPECT_EQ(record.formatting("X")->ruleID, "2");
  EXPECT_EQ(record.formatting("Y")->ruleID, "1");
  EXPECT_FALSE(record.formatting("Z"));
  EXPECT_EQ(record.mapFormatting()->ruleID, "3");
  EXPECT_EQ(record.mapFormattingDetails(), (Record::MapFormattingDetails{"pin", "#111111", "#222222"}));
  record.conditionalFormattings.push_back(mapNew);
  EXPECT_EQ(record.mapFormatting()->ruleID, "4");
  // There is no falling back to rule 3, which has all three parts: the last map rule is chosen
  // first and only then checked for completeness.
  EXPECT_FALSE(record.mapFormattingDetails());

  EXPECT_EQ(record.recordValue("X").value, RecordValueKind::text("x"));
  // Unlike `formatting`, which returns nothing for an unknown name, `recordValue` returns a
  // reference and so has to throw when no value matches.
  const auto error = testing::thrownError([&] { (void)record.recordValue("Nope"); });
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, Error(ParserGeneralError::keyNotFound()));

  // The two actions differ in the sixth argument, which is false here and true for `criteria`. An
  // action with false is allowed although the record lists no actions, while one with true must be
  // among the record's own.
  const CustomAction plain("1", "P", "w", std::nullopt, std::nullopt, false, false, true, false);
  const CustomAction criteria("2", "C", "w", std::nullopt, std::nullopt, true, false, true, false);
  EXPECT_TRUE(record.canPerform(plain));
  EXPECT_FALSE(record.canPerform(criteria));
  record.customActions = {criteria};
  EXPECT_TRUE(record.canPerform(criteria));

  // The empty braces become an empty list of values, so this replaces the values and keeps the
  // rest, as the surviving action shows.
  const Record copy(record, {});
  EXPECT_TRUE(copy.recordValues.empty());
  EXPECT_EQ(copy.customActions.size(), 1u);
}

}  // namespace
}  // namespace omcore
