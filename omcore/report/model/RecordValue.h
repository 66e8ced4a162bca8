#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/platform/Export.h"
#include "omcore/report/model/Column.h"
#include "omcore/report/services/FileDownloadAPIServiceProperties.h"

namespace omcore {

/// The record view a display text is made for: the record list or one record's page.
enum class ReportViewType { quickView, detailView };

struct RecordValue;

/// The URL scheme of rewritten image sources in linked-record HTML. The host serves these URLs
/// itself by downloading the file with the library's file-download request.
inline constexpr std::string_view kLinkedRecordURLScheme = "mintara-linked-record";

/// A plain text value; its display text follows the column (decision aliases, number formats).
struct OMCORE_API RecordText {
  std::string value;
  std::string displayValue(const Column& column, const std::optional<std::string>& recordId = std::nullopt) const;
  friend bool operator==(const RecordText&, const RecordText&) = default;
};

/// A file of a record: its display size, its URL as the server gave it, and what a download
/// request for it needs (absent when the file is not on the platform).
struct OMCORE_API RecordFile {
  enum class FileType { image, audio, video, pdf, doc, xls, ppt, zip, unknown };

  /// Lower-cased, then looked up among the known extensions; `unknown` for anything else.
  static FileType fileTypeFromExtension(std::string_view extension);

  std::optional<std::string> size;
  std::string valueUrl;
  std::optional<FileDownloadAPIServiceProperties> apiServiceProperties;

  /// The URL a "filepath" query item of `valueUrl` names (the first item whose name contains
  /// "filepath" and whose value is a URL), else `valueUrl`.
  std::string effectiveURL() const;
  FileType fileType() const;
  /// Audio or video.
  bool isMediaFile() const;
  /// The effective URL's last path component.
  std::string fileName() const;

  /// The URL as it is: a file needs neither the column nor the record.
  std::string displayValue([[maybe_unused]] const Column& column,
                           [[maybe_unused]] const std::optional<std::string>& recordId = std::nullopt) const;
  /// Equal when the URLs are equal.
  friend bool operator==(const RecordFile& a, const RecordFile& b);
};

OMCORE_API bool operator==(const RecordFile& a, const RecordFile& b);

OMCORE_API const char* caseName(RecordFile::FileType type) noexcept;

struct OMCORE_API RecordPhoneNumber {
  std::optional<std::string> flag;
  /// The dialling link.
  std::optional<std::string> link;
  std::string value;
  std::string displayValue(const Column&, const std::optional<std::string>& = std::nullopt) const;
  friend bool operator==(const RecordPhoneNumber&, const RecordPhoneNumber&) = default;
};

/// A link. Hosts open only http, https, mailto and tel links from a report value.
struct OMCORE_API RecordLink {
  std::string value;
  std::string link;
  std::optional<std::string> title;
  std::string displayValue(const Column&, const std::optional<std::string>& = std::nullopt) const;
  friend bool operator==(const RecordLink&, const RecordLink&) = default;
};

struct OMCORE_API RecordChoice {
  std::string key;
  std::string value;
  std::string displayValue(const Column&, const std::optional<std::string>& = std::nullopt) const;
  friend bool operator==(const RecordChoice&, const RecordChoice&) = default;
};

/// A linked record or a subform row. Its value may hold HTML: hosts show it without running
/// scripts.
struct OMCORE_API RecordLinkedRecord {
  std::string value;
  std::optional<std::string> recordID;
  /// Used to rewrite the images inside `value`.
  std::optional<FileDownloadAPIServiceProperties> apiServiceProperties;

  /// `value` with its images rewritten; with a record id, every anchor replaced by its content.
  std::string displayValue(const Column& column, const std::optional<std::string>& recordId = std::nullopt) const;
  /// Every image source of `html` (left to right) rewritten when it has at least 6 path components,
  /// and every image given a height and a max-width of 100. The added attributes close and reopen
  /// with the quote that closed the source, so single-quoted sources stay well-formed.
  std::string valueProcessingImageValues(std::string_view html,
                                         const std::optional<std::string>& recordId = std::nullopt) const;
  /// One image source rewritten to the file-download URL under `kLinkedRecordURLScheme`: a source
  /// without host when there are properties, a platform-host source with 7 or more path components.
  /// Every other source comes back unchanged.
  std::string valueReplacingScheme(std::string_view source,
                                   const std::optional<std::string>& recordID = std::nullopt) const;

  /// Value and record id equal.
  friend bool operator==(const RecordLinkedRecord& a, const RecordLinkedRecord& b);
};

OMCORE_API bool operator==(const RecordLinkedRecord& a, const RecordLinkedRecord& b);

struct OMCORE_API RecordARData {
  std::shared_ptr<const ComponentProtocol> component;
  std::string value;
  std::string thumbnailKey;
  std::string modelKey;
  std::string modelURL;
  bool hasAnnotation = false;
  FileDownloadAPIServiceProperties apiServiceProperties;
  bool hasRenderDetails = false;
  std::optional<std::string> relatedRecordID;
  std::string displayValue(const Column&, const std::optional<std::string>& = std::nullopt) const;
  /// Equal when the thumbnail keys are equal.
  friend bool operator==(const RecordARData& a, const RecordARData& b);
};

OMCORE_API bool operator==(const RecordARData& a, const RecordARData& b);

struct OMCORE_API RecordName {
  std::string value;
  std::vector<RecordValue> subValues;
  std::string displayValue(const Column&, const std::optional<std::string>& = std::nullopt) const;
  friend bool operator==(const RecordName&, const RecordName&);
};

OMCORE_API bool operator==(const RecordName& a, const RecordName& b);

struct OMCORE_API RecordAddress {
  std::string value;
  std::optional<std::string> latitude;
  std::optional<std::string> longitude;
  std::vector<RecordValue> subValues;
  std::string displayValue(const Column&, const std::optional<std::string>& = std::nullopt) const;
  /// The part of the address for this sub-column (the first sub-value whose column has its link
  /// name, shown in the detail view), or the empty text.
  std::string displayValueForSubColumn(const Column& subColumn) const;
  friend bool operator==(const RecordAddress&, const RecordAddress&);
};

OMCORE_API bool operator==(const RecordAddress& a, const RecordAddress& b);

namespace detail {

/// A record value's payload kept out of line, in one immutable block that copies share (nothing
/// changes it once made). A value of a record holds one payload of several kinds; held inline, every
/// value would take the room of the largest kind (a file or AR value with its download properties,
/// near 900 bytes), a short text included, and a page of thousands of records many times the
/// memory of its reply.
template <class T>
class RecordPayloadBox {
 public:
  explicit RecordPayloadBox(T payload) : payload_(std::make_shared<const T>(std::move(payload))) {}
  // No move of its own: a moved-from value still holds its payload (the copy shares the block).
  RecordPayloadBox(const RecordPayloadBox&) noexcept = default;
  RecordPayloadBox& operator=(const RecordPayloadBox&) noexcept = default;

  const T& get() const noexcept { return *payload_; }

  /// Equal payloads (by the payload's own equality).
  friend bool operator==(const RecordPayloadBox& a, const RecordPayloadBox& b) {
    return a.payload_ == b.payload_ || *a.payload_ == *b.payload_;
  }

 private:
  std::shared_ptr<const T> payload_;
};

}  // namespace detail

/// A typed value of one column of a record.
class OMCORE_API RecordValueKind {
 public:
  enum class Case { text, file, name, address, phoneNumber, link, linkedRecords, choices, arData, values };
  struct LinkedRecords {
    std::vector<RecordLinkedRecord> records;
    std::optional<std::string> delimiter;
    friend bool operator==(const LinkedRecords&, const LinkedRecords&) = default;
  };
  struct Choices {
    std::vector<RecordChoice> choices;
    std::optional<std::string> delimiter;
    friend bool operator==(const Choices&, const Choices&) = default;
  };

  static RecordValueKind text(std::string value);
  static RecordValueKind file(RecordFile file);
  static RecordValueKind name(RecordName name);
  static RecordValueKind address(RecordAddress address);
  static RecordValueKind phoneNumber(RecordPhoneNumber number);
  static RecordValueKind link(RecordLink link);
  static RecordValueKind linkedRecords(std::vector<RecordLinkedRecord> records,
                                       std::optional<std::string> delimiter = std::nullopt);
  static RecordValueKind choices(std::vector<RecordChoice> choices, std::optional<std::string> delimiter = std::nullopt);
  static RecordValueKind arData(RecordARData data);
  static RecordValueKind values(std::vector<RecordValueKind> values);

  Case kind() const noexcept { return static_cast<Case>(storage.index()); }
  /// The payload when the value is of that kind (`RecordText`, `RecordFile`, ...,
  /// `std::vector<RecordValueKind>`), else null.
  template <class T>
  const T* getIf() const noexcept {
    if constexpr (isInline<T>) {
      return std::get_if<T>(&storage);
    } else {
      const auto* box = std::get_if<detail::RecordPayloadBox<T>>(&storage);
      return box ? &box->get() : nullptr;
    }
  }

  /// ",” for the quick view, a line feed for the detail view.
  static std::string defaultDelimiter(ReportViewType view);
  /// The display text of the whole value in `view`. Lists join their non-empty texts with their
  /// delimiter (the view's default when they carry none); a nested list is shown as in the detail
  /// view.
  std::string string(const Column& column, ReportViewType view,
                     const std::optional<std::string>& recordId = std::nullopt) const;
  /// The detail-view text.
  std::string displayValue(const Column& column, const std::optional<std::string>& recordId = std::nullopt) const;

  friend bool operator==(const RecordValueKind&, const RecordValueKind&) = default;

 private:
  // A text (the common value) and a list are held inline, each as small as a box; every other kind
  // is boxed, so a value costs no more than a text's room whatever its kind.
  template <class T>
  static constexpr bool isInline = std::is_same_v<T, RecordText> || std::is_same_v<T, std::vector<RecordValueKind>>;
  template <class T>
  using Box = detail::RecordPayloadBox<T>;
  // Alternatives in the order of `Case`.
  using Storage = std::variant<RecordText, Box<RecordFile>, Box<RecordName>, Box<RecordAddress>,
                               Box<RecordPhoneNumber>, Box<RecordLink>, Box<LinkedRecords>, Box<Choices>,
                               Box<RecordARData>, std::vector<RecordValueKind>>;

  // Never a copy or move of the kind itself: the copy constructor must win for non-const values.
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, RecordValueKind>)
  explicit RecordValueKind(T&& payload) : storage(std::forward<T>(payload)) {}

  Storage storage;
};

OMCORE_API const char* caseName(RecordValueKind::Case kind) noexcept;

/// One value of a record: the column and its typed value.
struct OMCORE_API RecordValue {
  using Value = RecordValueKind;
  using Text = RecordText;
  using File = RecordFile;
  using Name = RecordName;
  using Address = RecordAddress;
  using PhoneNumber = RecordPhoneNumber;
  using Link = RecordLink;
  using LinkedRecord = RecordLinkedRecord;
  using Choice = RecordChoice;
  using ARData = RecordARData;

  /// Copies the column; a page's parser shares one column among all its values instead.
  RecordValue(Column column, Value value);
  /// Throws `UsageError` for a null column.
  RecordValue(std::shared_ptr<const Column> column, Value value);

  /// The value's column. Every value of one column on a page shares it: a column with its choices
  /// and sub-columns would otherwise be copied into each of a page's thousands of values.
  const Column& column() const noexcept { return *column_; }
  const std::shared_ptr<const Column>& sharedColumn() const noexcept { return column_; }

  Value value;

  /// Equal columns (by link name) and equal values.
  friend bool operator==(const RecordValue& a, const RecordValue& b);

 private:
  std::shared_ptr<const Column> column_;
};

OMCORE_API bool operator==(const RecordValue& a, const RecordValue& b);

/// The display texts of `items` (each for `column` and `recordId`), empty ones skipped, joined with
/// `separator`.
template <class T>
std::string joinedDisplayText(const std::vector<T>& items, const Column& column, std::string_view separator,
                              const std::optional<std::string>& recordId = std::nullopt) {
  std::string result;
  bool first = true;
  for (const auto& item : items) {
    auto text = item.displayValue(column, recordId);
    if (text.empty()) continue;
    if (!first) result += separator;
    result += text;
    first = false;
  }
  return result;
}

}  // namespace omcore
