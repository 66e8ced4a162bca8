/*
 * Pins the JSON text that an export configuration turns into, and the tables that map enum cases
 * to texts and back. The tests build a configuration, call `configJSON` and compare the parsed
 * result with the expected object, or compare the text itself where its exact form matters. The
 * device idiom is shared state that feeds "device_type", so the fixture sets it around each test.
 */
#include "omcore/report/services/ExportConfiguration.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "omcore/platform/DeviceInfo.h"

namespace omcore {
namespace {

using PDF = ExportConfiguration::PDFConfiguration;

class ExportConfigurationTest : public ::testing::Test {
 protected:
  // The expected objects contain "device_type" 2, which holds only on a phone. One test switches
  // to the pad and leaves it so; the reset in `TearDown` keeps that from reaching tests that run
  // later in the same process.
  void SetUp() override { DeviceInfo::setUserInterfaceIdiom(UserInterfaceIdiom::phone); }
  void TearDown() override { DeviceInfo::setUserInterfaceIdiom(UserInterfaceIdiom::phone); }
  static JSON parsed(const ExportConfiguration& config) { return JSON::parse(config.configJSON()); }
};

TEST_F(ExportConfigurationTest, ReadyMadePDFAndXMLConfigurations) {
  auto pdf = ExportConfiguration::config(ExportFileType::pdf, "orders");
  EXPECT_EQ(pdf.filterType, ExportConfiguration::FilterType::all());
  EXPECT_EQ(pdf.password, ExportConfiguration::Password::noPassword());
  // The next line dereferences this pointer, so the test has to stop here if the configuration
  // holds another case.
  ASSERT_TRUE(pdf.exportType.getIf<ExportConfiguration::ExportType::Case::pdf>());
  const PDF& options = pdf.exportType.getIf<ExportConfiguration::ExportType::Case::pdf>()->config;
  EXPECT_EQ(options.displayType, PDF::DisplayType::detailView);
  EXPECT_EQ(options.paperSize, PDF::PaperSize::a4);
  EXPECT_EQ(options.orientation, PDF::Orientation::portrait);
  EXPECT_EQ(options.scaling, PDF::Scaling::actual());
  EXPECT_EQ(parsed(pdf), JSON::parse(R"({"file_name":"orders","device_type":2,"filter_type":3,
    "is_password_protected":false,"export_type":"pdf","pdf_display_type":2,"paper_size":"A4",
    "orientation":"portrait","scaling_type":1,
    "margin":{"top":"0.0","right":"0.0","bottom":"0.0","left":"0.0"},
    "header_content":[],"footer_content":[]})"));

  auto xml = ExportConfiguration::config(ExportFileType::xml, "orders");
  EXPECT_EQ(xml.exportType, ExportConfiguration::ExportType::xml());
  // Compared as text, not as parsed JSON: this fixes the key order and the absence of spaces, and
  // shows that a format without page options writes none of the PDF keys.
  EXPECT_EQ(xml.configJSON(),
            R"({"file_name":"orders","device_type":2,"filter_type":3,"is_password_protected":false,"export_type":"xml"})");
  // `xml` was built while the idiom was phone, yet now gives 3: the device type is read when the
  // text is written, not when the configuration is made.
  DeviceInfo::setUserInterfaceIdiom(UserInterfaceIdiom::pad);
  EXPECT_EQ(parsed(xml)["device_type"], 3);
}

TEST_F(ExportConfigurationTest, EveryFileTypeGivesItsExportType) {
  struct Case {
    ExportFileType type;
    const char* value;
    bool nativePreview;
  };
  // The rows follow the order of `allExportFileTypes`, because the loop compares by index. That
  // order differs from `ExportType::Case`: index 1 is csv here but xml there, so converting by
  // number would give the wrong format.
  const std::vector<Case> cases = {{ExportFileType::pdf, "pdf", true},  {ExportFileType::csv, "csv", false},
                                   {ExportFileType::tsv, "tsv", false}, {ExportFileType::xls, "xls", true},
                                   {ExportFileType::xml, "xml", false}, {ExportFileType::json, "json", false}};
  // Guards the indexing below: the loop runs over `cases` but also reads the other array at the
  // same index.
  ASSERT_EQ(allExportFileTypes().size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.value);
    EXPECT_EQ(allExportFileTypes()[i], c.type);
    EXPECT_EQ(rawValue(c.type), c.value);
    EXPECT_EQ(exportFileTypeFromRawValue(c.value), c.type);
    auto config = ExportConfiguration::config(c.type, "f");
    EXPECT_EQ(config.exportType.valueText(), c.value);
    EXPECT_EQ(config.exportType.nativePreview(), c.nativePreview);
    EXPECT_EQ(parsed(config)["export_type"], c.value);
  }
  EXPECT_EQ(exportFileTypeFromRawValue("PDF"), std::nullopt);
}

TEST_F(ExportConfigurationTest, PDFOptionsAreWrittenKeyByKey) {
  PDF options;
  // Each option below differs from its default (detail view, A4, portrait, actual size, empty
  // lists, zero margins), so an option the writer ignored would show up as a mismatch.
  options.displayType = PDF::DisplayType::listView;
  options.paperSize = PDF::PaperSize::custom;
  options.orientation = PDF::Orientation::landscape;
  options.scaling = PDF::Scaling::custom(85);
  options.headerContent = {PDF::PageContent::title("Orders", PDF::Position::center)};
  options.footerContent = {PDF::PageContent::date("dd-MM", PDF::Position::left),
                           PDF::PageContent::page("Page", PDF::Position::right)};
  // The aggregate fills top, right, bottom, left in that order. Four different numbers make
  // swapped sides visible: 10.0 has to arrive under "right" and 0.25 under "bottom".
  options.margin = {1.5f, 10.0f, 0.25f, 0.1f};
  // Two edge cases at once: an empty column list is still written as "selected_columns": [], and a
  // confirmation that differs from the password passes through unchanged, since nothing here
  // compares the two.
  ExportConfiguration config("o", ExportConfiguration::ExportType::pdf(options),
                             ExportConfiguration::FilterType::customFields({}),
                             ExportConfiguration::Password::password("s3cret", "other"));
  EXPECT_EQ(parsed(config), JSON::parse(R"({"file_name":"o","device_type":2,"filter_type":4,"selected_columns":[],
    "is_password_protected":true,"password":"s3cret","confirm_password":"other","export_type":"pdf",
    "pdf_display_type":1,"paper_size":"Custom","orientation":"landscape","scaling_type":3,"scaling_value":85,
    "margin":{"top":"1.5","right":"10.0","bottom":"0.25","left":"0.1"},
    "header_content":[{"type":"title","value":"Orders","position":"center"}],
    "footer_content":[{"type":"date","value":"dd-MM","position":"left"},{"type":"page","value":"Page","position":"right"}]})"));
  // Keys that belong to one case have to vanish with it, not stay behind as null: no
  // "scaling_value" without custom scaling, no "selected_columns" without custom fields, no
  // "password" without a password.
  options.scaling = PDF::Scaling::contentBased();
  auto contentBased = parsed(ExportConfiguration("o", ExportConfiguration::ExportType::pdf(options),
                                                 ExportConfiguration::FilterType::quickView(),
                                                 ExportConfiguration::Password::noPassword()));
  EXPECT_EQ(contentBased["scaling_type"], 2);
  EXPECT_FALSE(contentBased.contains("scaling_value"));
  EXPECT_EQ(contentBased["filter_type"], 1);
  EXPECT_FALSE(contentBased.contains("selected_columns"));
  EXPECT_FALSE(contentBased.contains("password"));
}

TEST_F(ExportConfigurationTest, FilterCodesAndColumns) {
  struct Case {
    ExportConfiguration::FilterType filter;
    int code;
    // No value means the key must be absent, which is different from an empty array.
    std::optional<JSON> columns;
  };
  const std::vector<Case> cases = {
      {ExportConfiguration::FilterType::quickView(), 1, std::nullopt},
      {ExportConfiguration::FilterType::detailView(), 2, std::nullopt},
      {ExportConfiguration::FilterType::all(), 3, std::nullopt},
      {ExportConfiguration::FilterType::customFields({"Name", "Total"}), 4, JSON::parse(R"(["Name","Total"])")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    auto json = parsed(ExportConfiguration("f", ExportConfiguration::ExportType::csv(), c.filter,
                                           ExportConfiguration::Password::noPassword()));
    EXPECT_EQ(json["filter_type"], c.code);
    EXPECT_EQ(json.contains("selected_columns"), c.columns.has_value());
    if (c.columns) {
      EXPECT_EQ(json["selected_columns"], *c.columns);
    }
  }
}

TEST_F(ExportConfigurationTest, MarginTextsAndRawValues) {
  // 0.1f has to read "0.1", not the longer digits it shows when widened to double. 1e20f already
  // has an exponent, so no ".0" is added to it.
  const std::vector<std::pair<float, const char*>> margins = {
      {0.0f, "0.0"}, {1.5f, "1.5"}, {10.0f, "10.0"}, {12.5f, "12.5"}, {0.1f, "0.1"}, {-2.0f, "-2.0"}, {1e20f, "1e+20"}};
  for (const auto& [value, text] : margins) EXPECT_EQ(exportMarginText(value), text) << value;

  ASSERT_EQ(allPaperSizes().size(), 12u);
  const std::vector<const char*> paper = {"A0", "A1", "A2", "A3", "A4", "A5", "B4", "B5", "letter", "legal", "tabloid", "Custom"};
  for (std::size_t i = 0; i < paper.size(); ++i) {
    EXPECT_EQ(rawValue(allPaperSizes()[i]), paper[i]);
    EXPECT_EQ(paperSizeFromRawValue(paper[i]), allPaperSizes()[i]);
  }
  for (const char* text : {"custom", "a4", "Letter", ""}) EXPECT_EQ(paperSizeFromRawValue(text), std::nullopt) << text;
  EXPECT_EQ(orientationFromRawValue("landscape"), PDF::Orientation::landscape);
  EXPECT_EQ(orientationFromRawValue("Portrait"), std::nullopt);
  EXPECT_EQ(positionFromRawValue("center"), PDF::Position::center);
  EXPECT_EQ(positionFromRawValue("centre"), std::nullopt);
  EXPECT_EQ(displayTypeFromRawValue(2), PDF::DisplayType::detailView);
  EXPECT_EQ(displayTypeFromRawValue(3), std::nullopt);
  // The three kinds of page content share one `Item` type, so only the active index of the variant
  // tells them apart; "page" comes from that index, not from the item.
  EXPECT_EQ(PDF::PageContent::page("p", PDF::Position::right).contentDict(),
            JSON::parse(R"({"type":"page","value":"p","position":"right"})"));
}

}  // namespace
}  // namespace omcore
