/*
 * Checks how record values become the text a user sees, how a file URL yields a type and a name,
 * and how HTML in linked records is rewritten. Small helpers build columns that differ only in
 * type and property, and table-driven tests run each case through the same calls with the case
 * name or URL as the failure message. The linked-record tests share a fixture that supplies
 * download properties and turns a rewritten URL into a comparable string. Device locale and
 * platform hosts are static state, so the tests that touch them put them back afterwards.
 */
#include "omcore/report/model/RecordValue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omcore/app/ReportInfo.h"
#include "omcore/page/PlatformHosts.h"
#include "omcore/platform/Locale.h"
#include "omcore/platform/URLComponents.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

// The name arguments and flags are fixed, so a difference in output can come only from the type,
// the property or what a test sets on the column afterwards.
Column recordValueTestColumn(ColumnType type, ColumnProperty property = ColumnProperty::none()) {
  return Column("Field", "Field", type, std::move(property), true, true, ColumnAccessType::report);
}

Column recordValueTestNumber(ColumnNumberFormat format) {
  return recordValueTestColumn(ColumnType::number, ColumnProperty::number({format}));
}

Column recordValueTestCurrency(ColumnNumberFormat format, std::string symbol) {
  return recordValueTestColumn(ColumnType::currency, ColumnProperty::currency({format, std::move(symbol)}));
}

TEST(RecordValueText, DisplayTextsByColumn) {
  Column decision = recordValueTestColumn(ColumnType::decisionbox);
  // Only the exact texts "true" and "false" map to these aliases. The cases below show that "TRUE"
  // and an empty text pass through as they are.
  decision.decisionAlias = Column::Decision{"Yes", "No"};
  struct Case {
    const char* name;
    Column column;
    std::string text;
    std::string shown;
  };
  // Indian grouping takes the last three digits and then pairs, so 1234567 gives 12,34,567. Digits
  // after the point are kept as written ("10.50" keeps its zero), a point with nothing after it is
  // dropped, and an exponent is expanded before grouping, so 1e5 becomes 100,000. Text that is not
  // a number comes back unchanged. A currency column still puts its symbol before such text, but
  // an empty value stays empty with no symbol.
  const std::vector<Case> cases = {
      {"indian grouping", recordValueTestNumber(ColumnNumberFormat::commaDotIndian), "1234567.891", "12,34,567.891"},
      {"space and comma", recordValueTestNumber(ColumnNumberFormat::spaceComma), "1234567.5", "1 234 567,5"},
      {"dot and comma", recordValueTestNumber(ColumnNumberFormat::dotComma), "1234567.25", "1.234.567,25"},
      {"quote and dot", recordValueTestNumber(ColumnNumberFormat::quoteDot), "-9876543", "-9'876'543"},
      {"default number unchanged", recordValueTestNumber(ColumnNumberFormat::default_), "1234567.891", "1234567.891"},
      {"fraction digits kept", recordValueTestNumber(ColumnNumberFormat::commaDotWestern), "10.50", "10.50"},
      {"exponent as one integer part", recordValueTestNumber(ColumnNumberFormat::commaDotWestern), "1e5", "100,000"},
      {"not a number", recordValueTestNumber(ColumnNumberFormat::commaDotWestern), "12abc", "12abc"},
      {"two points", recordValueTestNumber(ColumnNumberFormat::commaDotWestern), "1.2.3", "1.2.3"},
      {"empty fraction", recordValueTestNumber(ColumnNumberFormat::commaDotWestern), "1234.", "1,234"},
      {"currency", recordValueTestCurrency(ColumnNumberFormat::commaDotWestern, "$"), "2500", "$ 2,500"},
      {"currency not a number", recordValueTestCurrency(ColumnNumberFormat::commaDotWestern, "$"), "abc", "$ abc"},
      {"empty currency", recordValueTestCurrency(ColumnNumberFormat::commaDotWestern, "$"), "", ""},
      {"empty decision", decision, "", ""},
      {"alias true", decision, "true", "Yes"},
      {"alias false", decision, "false", "No"},
      {"alias is case-sensitive", decision, "TRUE", "TRUE"},
      {"no alias", recordValueTestColumn(ColumnType::decisionbox), "true", "true"},
      {"plain text", recordValueTestColumn(ColumnType::singleline), "1234567", "1234567"},
  };
  for (const auto& c : cases) {
    // Both routes must agree: the text payload asked directly, and the same text wrapped in the
    // general value kind.
    EXPECT_EQ(RecordText{c.text}.displayValue(c.column), c.shown) << c.name;
    EXPECT_EQ(RecordValueKind::text(c.text).string(c.column, ReportViewType::quickView), c.shown) << c.name;
  }
}

TEST(RecordValueText, DefaultCurrencyFormatFollowsTheDeviceLocale) {
  // The identifier is set through a static call and so outlives this test unless it is put back at
  // the end.
  Locale::setCurrentIdentifier("de_DE");
  // With the German locale the default currency format groups with dots and uses a decimal comma.
  // A plain number column with the default format does no grouping at all, as the table above
  // shows.
  EXPECT_EQ(RecordText{"1234567.5"}.displayValue(recordValueTestCurrency(ColumnNumberFormat::default_, "EUR")),
            "EUR 1.234.567,5");
  // EXPECT_EQ does not stop the test on a mismatch, so this line is reached even when the check
  // above fails.
  Locale::setCurrentIdentifier(std::nullopt);
}

TEST(RecordValueKind, JoinsListsWithTheirDelimiterOrTheView) {
  const Column column = recordValueTestColumn(ColumnType::multiselect);
  // The blank choice in the middle must vanish along with its delimiter: the result is "A,B", not
  // "A,,B".
  const auto choices = RecordValueKind::choices({{"A", "A"}, {"", ""}, {"B", "B"}});
  EXPECT_EQ(choices.string(column, ReportViewType::quickView), "A,B");
  EXPECT_EQ(choices.string(column, ReportViewType::detailView), "A\nB");
  EXPECT_EQ(choices.displayValue(column), "A\nB");
  // A delimiter carried by the value wins over the one the view would choose. The ";" case below
  // shows the same for the detail view, which would otherwise use a line break.
  EXPECT_EQ(RecordValueKind::choices({{"A", "A"}, {"B", "B"}}, ", ").string(column, ReportViewType::quickView), "A, B");
  EXPECT_EQ(RecordValueKind::choices({}).string(column, ReportViewType::quickView), "");
  EXPECT_EQ(RecordValueKind::linkedRecords({}).string(column, ReportViewType::detailView), "");
  EXPECT_EQ(RecordValueKind::linkedRecords({{"X", "1", std::nullopt}, {"Y", "2", std::nullopt}}, ";")
                .string(column, ReportViewType::detailView),
            "X;Y");
  // Only the outer list follows the requested view. The inner list is joined with a line break
  // even in the quick view, so "a" and "b\nc" join to "a,b\nc", and the empty last text is left
  // out.
  const auto nested = RecordValueKind::values(
      {RecordValueKind::text("a"), RecordValueKind::values({RecordValueKind::text("b"), RecordValueKind::text("c")}),
       RecordValueKind::text("")});
  EXPECT_EQ(nested.string(column, ReportViewType::quickView), "a,b\nc");
  EXPECT_EQ(RecordValueKind::values({}).string(column, ReportViewType::quickView), "");
}

TEST(RecordValueKind, PayloadDisplayTexts) {
  const Column column = recordValueTestColumn(ColumnType::singleline);
  const auto view = ReportViewType::quickView;
  // Each payload shows just one of its parts: a file its URL rather than its size, a phone number
  // its last part rather than the "tel:" one, and a link its first part rather than its URL.
  EXPECT_EQ(RecordValueKind::file({"1.00 KB", "https://h/a.pdf", std::nullopt}).string(column, view), "https://h/a.pdf");
  EXPECT_EQ(RecordValueKind::name({"Ann Lee", {}}).string(column, view), "Ann Lee");
  EXPECT_EQ(RecordValueKind::phoneNumber({"in", "tel:1", "+1 555"}).string(column, view), "+1 555");
  EXPECT_EQ(RecordValueKind::link({"Site", "https://x.example", "T"}).string(column, view), "Site");
  RecordARData ar;
  ar.value = "Chair";
  EXPECT_EQ(RecordValueKind::arData(ar).string(column, view), "Chair");

  Column city("City", "City", ColumnType::singleline, ColumnProperty::none(), true, true, ColumnAccessType::report);
  Column zip("Zip", "Zip", ColumnType::singleline, ColumnProperty::none(), true, true, ColumnAccessType::report);
  // Only the city has a sub-value here. The address itself shows its first line, and asking for a
  // column it does not hold, such as the zip, gives an empty text.
  RecordAddress address{"1 Main St", std::nullopt, std::nullopt, {{city, RecordValueKind::text("Pune")}}};
  EXPECT_EQ(RecordValueKind::address(address).string(column, view), "1 Main St");
  EXPECT_EQ(address.displayValueForSubColumn(city), "Pune");
  EXPECT_EQ(address.displayValueForSubColumn(zip), "");
}

TEST(RecordFile, SizesTypesAndNames) {
  struct Case {
    const char* url;
    RecordFile::FileType type;
    const char* name;
  };
  // A query parameter whose name contains "filepath" takes precedence over the URL's own path, so
  // photo.jpg gives way to clip.MOV. When that parameter is empty the path is used again. The name
  // is the last path component with its case kept, while the type comes from the last extension
  // regardless of case: archive.tar.gz is judged by "gz" and is unknown.
  const std::vector<Case> cases = {
      {"https://h/api/download?x=1&filepath=/2024/report.PDF", RecordFile::FileType::pdf, "report.PDF"},
      {"https://h/api/photo.jpg?myfilepathname=/a/clip.MOV", RecordFile::FileType::video, "clip.MOV"},
      {"https://h/files/song.mp3", RecordFile::FileType::audio, "song.mp3"},
      {"https://h/files/archive.tar.gz", RecordFile::FileType::unknown, "archive.tar.gz"},
      {"https://h/files/photo.jpg?filepath=", RecordFile::FileType::image, "photo.jpg"},
      {"https://h/files/sheet.csv?other=1", RecordFile::FileType::xls, "sheet.csv"},
      {"/relative/slides.KEY", RecordFile::FileType::ppt, "slides.KEY"},
      {"https://h/files/noextension", RecordFile::FileType::unknown, "noextension"},
  };
  for (const auto& c : cases) {
    RecordFile file{std::nullopt, c.url, std::nullopt};
    EXPECT_EQ(file.fileType(), c.type) << c.url;
    EXPECT_EQ(file.fileName(), c.name) << c.url;
  }
  // Video and audio count as media; an image does not.
  EXPECT_TRUE((RecordFile{std::nullopt, "https://h/a.mov", std::nullopt}).isMediaFile());
  EXPECT_TRUE((RecordFile{std::nullopt, "https://h/a.mp3", std::nullopt}).isMediaFile());
  EXPECT_FALSE((RecordFile{std::nullopt, "https://h/a.jpg", std::nullopt}).isMediaFile());
  EXPECT_EQ(RecordFile::fileTypeFromExtension("DOCX"), RecordFile::FileType::doc);
  EXPECT_EQ(RecordFile::fileTypeFromExtension("zip"), RecordFile::FileType::zip);
  EXPECT_EQ(RecordFile::fileTypeFromExtension(""), RecordFile::FileType::unknown);
  // Equality by URL alone.
  EXPECT_EQ((RecordFile{"1 KB", "u", std::nullopt}), (RecordFile{std::nullopt, "u", std::nullopt}));
}

/// Linked-record HTML needs the configured platform (the download URL is built on it).
class RecordLinkedRecordHTML : public testing::ServiceTest {
 protected:
  // This override replaces the base teardown, so it has to call it explicitly after resetting the
  // hosts.
  void TearDown() override {
    PlatformHosts::reset();
    ServiceTest::TearDown();
  }
  // For a source without a host, these values fill the path up to the record:
  // acme/orders/report/All_Orders/77. The field part comes from the source itself, so "Photo"
  // appears in none of the expected URLs.
  static FileDownloadAPIServiceProperties properties() {
    FileDownloadAPIServiceProperties p;
    p.component = std::make_shared<const ReportInfo>(std::nullopt, "acme", "orders", "All_Orders",
                                                     ComponentType::report, std::nullopt, std::nullopt, false,
                                                     std::nullopt);
    p.recordID = "77";
    p.fieldLinkName = "Photo";
    return p;
  }
  /// The query of a rewritten source as (name, value) pairs, and its scheme, host and path.
  static std::string describe(const std::string& url) {
    auto components = URLComponents::fromString(url);
    // A string that does not parse is returned with a prefix, so a mismatch shows the offending
    // text instead of failing on an empty optional.
    if (!components) return "not a URL: " + url;
    std::string text = components->scheme().value_or("-") + "://" + components->host().value_or("-") +
                       components->path() + "?";
    for (const auto& item : components->queryItems().value_or(std::vector<URLQueryItem>{})) {
      // Left out so that the expected strings do not depend on the language or locale in force.
      if (item.name == "om_language" || item.name == "om_locale") continue;
      text += item.name + "=" + item.value.value_or("") + ";";
    }
    return text;
  }
};

TEST_F(RecordLinkedRecordHTML, SourcesRewrittenOrKept) {
  struct Case {
    const char* name;
    const char* source;
    bool withProperties;
    std::string expected;  // "=" for unchanged
  };
  // Without a host, the fourth path component is the field and the last is the file, so
  // /a/b/c/d/e/f.png gives "d" and "f.png", and this needs the properties. With an accepted host,
  // the path must have seven components; the first is skipped and the next five give owner, app,
  // report, record and field, even when properties are present. A "filepath" parameter replaces
  // the file name and loses its slashes: /q/z.png becomes qz.png. Hosts that merely contain or
  // start with an accepted name are left alone.
  const std::vector<Case> cases = {
      {"host-less with properties", "/a/b/c/d/e/f.png", true,
       "mintara-linked-record://platform.test/api/v2/acme/orders/report/All_Orders/77/d/downloadfile?filepath=f.png;"},
      {"host-less without properties", "/a/b/c/d/e/f.png", false, "="},
      {"configured platform host", "https://platform.test/x/own/app/rep/r9/fld/p.png", false,
       "mintara-linked-record://platform.test/api/v2/own/app/report/rep/r9/fld/downloadfile?filepath=p.png;"},
      {"family host", "https://creatorapp.mintara.com/x/own/app/rep/r9/fld/p.png?filepath=/q/z.png", true,
       "mintara-linked-record://platform.test/api/v2/own/app/report/rep/r9/fld/downloadfile?filepath=qz.png;"},
      {"host merely containing the word", "https://mintara.evil.example/x/own/app/rep/r9/fld/p.png", true, "="},
      {"look-alike host", "https://platform.test.evil.example/x/own/app/rep/r9/fld/p.png", true, "="},
      {"platform host with six components", "https://platform.test/own/app/rep/r9/p.png", true, "="},
      {"not a URL", "a b c", true, "="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The explicit std::optional gives the conditional a type that std::nullopt can convert to.
    RecordLinkedRecord record{"", std::nullopt, c.withProperties ? std::optional(properties()) : std::nullopt};
    const auto rewritten = record.valueReplacingScheme(c.source);
    // Unchanged sources are compared as raw text, because passing them through describe would hide
    // differences such as dropped parameters.
    if (c.expected == "=") {
      EXPECT_EQ(rewritten, c.source);
    } else {
      EXPECT_EQ(describe(rewritten), c.expected);
    }
  }
}

TEST_F(RecordLinkedRecordHTML, ImagesRewrittenWithRunningOffsets) {
  RecordLinkedRecord record{"", std::nullopt, properties()};
  // The three images differ in tag case, quote character, spacing around "=" and path length. Each
  // replacement changes the length of the text, so the later ones succeed only if positions are
  // adjusted as the work goes on.
  const std::string html =
      "<p>x</p><IMG class=\"a\" src=\"/a/b/c/d/e/one.png\" alt=\"1\"> mid <img src = '/a/b/c/D2/e/two.png'>"
      "<img src=\"/short/p.png\">end";
  const auto result = record.valueProcessingImageValues(html);
  // The offset 5 skips the characters of src=" and leaves the position at the start of the URL.
  // The spaced form further down needs 7.
  const auto first = result.find("src=\"") + 5;
  const auto firstEnd = result.find('"', first);
  EXPECT_EQ(describe(result.substr(first, firstEnd - first)),
            "mintara-linked-record://platform.test/api/v2/acme/orders/report/All_Orders/77/d/downloadfile?filepath=one.png;");
  EXPECT_EQ(result.substr(0, first), "<p>x</p><IMG class=\"a\" src=\"");
  // The size attributes go directly after the closing quote of the source and reuse its quote
  // character. The 48 characters reach to the end of " mid ", just before the second image.
  EXPECT_EQ(result.substr(firstEnd, 48), "\" height = \"100\" max-width = \"100\" alt=\"1\"> mid ");
  const auto second = result.find("src = '") + 7;
  const auto secondEnd = result.find('\'', second);
  EXPECT_EQ(describe(result.substr(second, secondEnd - second)),
            "mintara-linked-record://platform.test/api/v2/acme/orders/report/All_Orders/77/D2/downloadfile?filepath=two.png;");
  // The short path cannot be rewritten and keeps its source, yet the image still receives the size
  // attributes.
  EXPECT_EQ(result.substr(secondEnd), "' height = '100' max-width = '100'>"
                                      "<img src=\"/short/p.png\" height = \"100\" max-width = \"100\">end");
  EXPECT_EQ(record.valueProcessingImageValues("<b>no images</b>"), "<b>no images</b>");
}

TEST_F(RecordLinkedRecordHTML, AnchorsGoOnlyWithARecordID) {
  const Column column = recordValueTestColumn(ColumnType::multiselect);
  // The second anchor uses an upper-case tag and single quotes to show that neither matters.
  // Anchor tags go but their content stays, and the entity is not decoded.
  const RecordLinkedRecord withID{"<a href=\"https://x.example\">Acme</a> &amp; <A HREF='y'>Co</A>", "12", std::nullopt};
  EXPECT_EQ(withID.displayValue(column), "Acme &amp; Co");
  const RecordLinkedRecord withoutID{"<a href=\"https://x.example\">Acme</a>", std::nullopt, std::nullopt};
  EXPECT_EQ(withoutID.displayValue(column), "<a href=\"https://x.example\">Acme</a>");
  const RecordLinkedRecord image{"<img src=\"/p.png\">", "1", std::nullopt};
  // Image processing happens for each record before joining, so the sized image and the
  // anchor-free text end up in one comma-separated line.
  EXPECT_EQ(RecordValueKind::linkedRecords({image, withID}).string(column, ReportViewType::quickView),
            "<img src=\"/p.png\" height = \"100\" max-width = \"100\">,Acme &amp; Co");
}

}  // namespace
}  // namespace omcore
