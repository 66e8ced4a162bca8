#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/TaggedUnion.h"

namespace omcore {

/// The formats a host can make a ready-made export configuration for.
enum class ExportFileType { pdf, csv, tsv, xls, xml, json };
/// "pdf", "csv", "tsv", "xls", "xml", "json".
OMCORE_API std::string_view rawValue(ExportFileType type) noexcept;
/// Exact match of a raw value; nothing for any other text.
OMCORE_API std::optional<ExportFileType> exportFileTypeFromRawValue(std::string_view text) noexcept;
/// Every case, in declaration order.
OMCORE_API const std::array<ExportFileType, 6>& allExportFileTypes() noexcept;

/// The page options of a PDF export (`ExportConfiguration::PDFConfiguration`).
struct OMCORE_API ExportPDFConfiguration {
  enum class DisplayType { listView = 1, detailView = 2 };
  enum class PaperSize { a0, a1, a2, a3, a4, a5, b4, b5, letter, legal, tabloid, custom };
  enum class Orientation { landscape, portrait };
  enum class Position { left, center, right };

  struct OMCORE_API Scaling : TaggedUnion<Scaling> {
    enum class Case { custom, actual, contentBased };
    struct CustomCase {
      std::int64_t percent = 0;
      friend bool operator==(const CustomCase&, const CustomCase&) = default;
    };
    struct ActualCase {
      friend bool operator==(const ActualCase&, const ActualCase&) = default;
    };
    struct ContentBasedCase {
      friend bool operator==(const ContentBasedCase&, const ContentBasedCase&) = default;
    };
    std::variant<CustomCase, ActualCase, ContentBasedCase> value;

    static Scaling custom(std::int64_t percent);
    static Scaling actual();
    static Scaling contentBased();
    friend bool operator==(const Scaling&, const Scaling&) = default;
  };

  /// One item of the page header or footer.
  struct OMCORE_API PageContent : TaggedUnion<PageContent> {
    enum class Case { title, date, page };
    struct Item {
      std::string text;
      Position position = Position::left;
      friend bool operator==(const Item&, const Item&) = default;
    };
    std::variant<Item, Item, Item> value;

    static PageContent title(std::string text, Position position);
    static PageContent date(std::string text, Position position);
    static PageContent page(std::string text, Position position);

    /// {"type": "title" | "date" | "page", "value": the text, "position": "left" | "center" | "right"}.
    JSON contentDict() const;
    friend bool operator==(const PageContent&, const PageContent&) = default;
  };

  struct Margin {
    float top = 0;
    float right = 0;
    float bottom = 0;
    float left = 0;
    friend bool operator==(const Margin&, const Margin&) = default;
  };

  DisplayType displayType = DisplayType::detailView;
  PaperSize paperSize = PaperSize::a4;
  Orientation orientation = Orientation::portrait;
  Scaling scaling = Scaling::actual();
  std::vector<PageContent> headerContent;
  std::vector<PageContent> footerContent;
  Margin margin;

  friend bool operator==(const ExportPDFConfiguration&, const ExportPDFConfiguration&) = default;
};

/// How a report is exported: file name, format with its page options, columns and password. The
/// export request sends it as one JSON text (`configJSON`).
struct OMCORE_API ExportConfiguration {
  /// The page options of a PDF export.
  using PDFConfiguration = ExportPDFConfiguration;

  struct OMCORE_API ExportType : TaggedUnion<ExportType> {
    enum class Case { pdf, xml, csv, tsv, xls, json };
    struct PDFCase {
      PDFConfiguration config;
      friend bool operator==(const PDFCase&, const PDFCase&) = default;
    };
    struct Plain {
      friend bool operator==(const Plain&, const Plain&) = default;
    };
    std::variant<PDFCase, Plain, Plain, Plain, Plain, Plain> value;

    static ExportType pdf(PDFConfiguration config);
    static ExportType xml();
    static ExportType csv();
    static ExportType tsv();
    static ExportType xls();
    static ExportType json();

    /// "pdf", "xml", "csv", "tsv", "xls", "json".
    std::string_view valueText() const noexcept;
    /// True for pdf and xls, which the device can show itself.
    bool nativePreview() const noexcept;
    friend bool operator==(const ExportType&, const ExportType&) = default;

   private:
    template <std::size_t I>
    static ExportType plain();
  };

  struct OMCORE_API FilterType : TaggedUnion<FilterType> {
    enum class Case { customFields, quickView, detailView, all };
    struct CustomFieldsCase {
      /// The link names of the columns to export.
      std::vector<std::string> columns;
      friend bool operator==(const CustomFieldsCase&, const CustomFieldsCase&) = default;
    };
    struct Plain {
      friend bool operator==(const Plain&, const Plain&) = default;
    };
    std::variant<CustomFieldsCase, Plain, Plain, Plain> value;

    static FilterType customFields(std::vector<std::string> columns);
    static FilterType quickView();
    static FilterType detailView();
    static FilterType all();
    friend bool operator==(const FilterType&, const FilterType&) = default;
  };

  /// The file's password. The texts are kept as given; the server compares them. A password is
  /// sent only inside the export request and never written to the log or the diagnostics.
  struct OMCORE_API Password : TaggedUnion<Password> {
    enum class Case { password, noPassword };
    struct PasswordCase {
      std::string password;
      std::string confirmation;
      friend bool operator==(const PasswordCase&, const PasswordCase&) = default;
    };
    struct NoPasswordCase {
      friend bool operator==(const NoPasswordCase&, const NoPasswordCase&) = default;
    };
    std::variant<PasswordCase, NoPasswordCase> value;

    static Password password(std::string password, std::string confirmation);
    static Password noPassword();
    friend bool operator==(const Password&, const Password&) = default;
  };

  ExportConfiguration(std::string fileName, ExportType exportType, FilterType filterType, Password password);

  /// File name as given, all columns, no password; a PDF as the detail view on portrait A4 at
  /// actual size, without header, footer or margins.
  static ExportConfiguration config(ExportFileType for_, std::string with);

  /// The configuration as the compact JSON text the server reads: "file_name", "device_type" (2 on
  /// a phone, 3 elsewhere), "filter_type" (quick view 1, detail view 2, all 3, custom fields 4,
  /// with "selected_columns"), "is_password_protected" (with "password" and "confirm_password"),
  /// "export_type", and for a PDF "pdf_display_type", "paper_size", "orientation", "scaling_type"
  /// (actual 1, content-based 2, custom 3 with "scaling_value"), "margin" (four texts, "1.5",
  /// "10.0"), "header_content" and "footer_content". Texts that are not UTF-8 are written with
  /// replacement characters. Never throws.
  std::string configJSON() const;

  std::string fileName;
  ExportType exportType;
  FilterType filterType;
  Password password;

  friend bool operator==(const ExportConfiguration&, const ExportConfiguration&) = default;
};

/// The raw values: 1, 2.
OMCORE_API int rawValue(ExportPDFConfiguration::DisplayType type) noexcept;
OMCORE_API std::optional<ExportPDFConfiguration::DisplayType> displayTypeFromRawValue(
    std::int64_t value) noexcept;
/// "A0" ... "B5", "letter", "legal", "tabloid", "Custom".
OMCORE_API std::string_view rawValue(ExportPDFConfiguration::PaperSize size) noexcept;
/// Exact match (case included: "custom" and "a4" give nothing).
OMCORE_API std::optional<ExportPDFConfiguration::PaperSize> paperSizeFromRawValue(
    std::string_view text) noexcept;
/// Every paper size, in declaration order.
OMCORE_API const std::array<ExportPDFConfiguration::PaperSize, 12>& allPaperSizes() noexcept;
/// "landscape", "portrait".
OMCORE_API std::string_view rawValue(ExportPDFConfiguration::Orientation orientation) noexcept;
OMCORE_API std::optional<ExportPDFConfiguration::Orientation> orientationFromRawValue(
    std::string_view text) noexcept;
/// "left", "center", "right".
OMCORE_API std::string_view rawValue(ExportPDFConfiguration::Position position) noexcept;
OMCORE_API std::optional<ExportPDFConfiguration::Position> positionFromRawValue(
    std::string_view text) noexcept;

/// The margin text the server reads: the shortest text that reads back as the same 32-bit float,
/// with ".0" after a whole number ("0.0", "1.5", "10.0").
OMCORE_API std::string exportMarginText(float value);

}  // namespace omcore
