#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Export.h"
#include "omcore/report/model/ConditionalFormatting.h"
#include "omcore/report/model/CustomAction.h"
#include "omcore/report/model/Layout.h"
#include "omcore/report/model/RecordValue.h"
#include "omcore/report/model/ReportMeta.h"

namespace omcore {

struct ReportHierarchy;

/// A record's map position. Equal when both coordinates compare equal as doubles (0.0 equals
/// -0.0, NaN equals nothing); hashed so that equal positions hash alike.
struct OMCORE_API RecordLocation {
  double latitude = 0;
  double longitude = 0;
  friend bool operator==(const RecordLocation&, const RecordLocation&) = default;
};

/// The hash of a position: the bit patterns of latitude and longitude, each zero as positive zero.
OMCORE_API std::size_t hashValue(const RecordLocation& location) noexcept;

/// One record of a report as the host shows it.
struct OMCORE_API Record {
  struct OMCORE_API RecordComments {
    std::int64_t count = 0;
    friend bool operator==(const RecordComments&, const RecordComments&) = default;
  };

  Record() = default;
  /// A record with these values and nothing else: empty id, no actions, rules, location or
  /// comments, not in a blueprint.
  explicit Record(std::vector<RecordValue> recordValues);
  /// A copy of `unModifiedRecord` with its values replaced.
  Record(const Record& unModifiedRecord, std::vector<RecordValue> modifiedRecordValues);
  Record(const Record&) = default;
  Record(Record&&) = default;
  Record& operator=(const Record&) = default;
  Record& operator=(Record&&) = default;

  std::string recordID;
  /// One per column of the meta, in column order.
  std::vector<RecordValue> recordValues;
  std::vector<CustomAction> customActions;
  /// The report's rules that apply to the record, in the report's order.
  std::vector<ConditionalFormatting> conditionalFormattings;
  std::optional<RecordLocation> location;
  std::optional<RecordComments> recordComments;
  bool hasBluePrint = false;

  /// The last rule naming this field.
  std::optional<ConditionalFormatting> formatting(std::string_view forLinkName) const;
  /// The last map rule.
  std::optional<ConditionalFormatting> mapFormatting() const;
  struct MapFormattingDetails {
    std::string name;
    std::string bgColor;
    std::string color;
    friend bool operator==(const MapFormattingDetails&, const MapFormattingDetails&) = default;
  };
  /// The icon name, foreground colour and icon colour of the last map rule, when it has all three.
  std::optional<MapFormattingDetails> mapFormattingDetails() const;
  /// The first value of this column; throws `ParserGeneralError::keyNotFound` when there is none.
  const RecordValue& recordValue(std::string_view forLinkName) const;
  /// True for an action that is not criteria-based; else whether the record lists the action.
  bool canPerform(const CustomAction& customAction) const;

  /// Records are the same record when their ids are equal.
  friend bool operator==(const Record& a, const Record& b);
};

OMCORE_API bool operator==(const Record& a, const Record& b);

/// Builds records and single column values from the record objects of a report reply.
struct OMCORE_API RecordParser {
  std::shared_ptr<const ComponentProtocol> component;
  std::optional<ReportMeta> reportMeta;
  /// Present when the report is shown as a related report of a parent record.
  std::shared_ptr<const ReportHierarchy> hierarchy;
  std::optional<std::string> relatedBlockReportID;
  std::optional<std::string> baseRecordID;
  std::optional<DataBlock> datablock;
  JSONDictionary jsonDict;

  /// A record of `meta`'s columns. Throws when "ID" is not a text or number, and what a subform
  /// value throws.
  Record record(const JSONDictionary& from, const ReportMeta& using_) const;
  /// The same with `meta`'s columns shared (`sharedColumns(meta)`) by every record of a page.
  Record record(const JSONDictionary& from, const ReportMeta& using_,
                const std::vector<std::shared_ptr<const Column>>& columns) const;
  /// `meta`'s columns, each shared once for a page of records.
  static std::vector<std::shared_ptr<const Column>> sharedColumns(const ReportMeta& meta);
  /// The value of `column` in `from`, falling back shape by shape to plain text. Throws only for
  /// subform rows without a "value" (`ParsingError::valueNotFound("value")`) and, for a linked
  /// subform, without a "linkrecid".
  RecordValue recordValue(const JSONDictionary& from, const Column& column,
                          const std::optional<std::string>& recordID) const;
  /// The same with a shared column (which must not be null); a name's or address's parts share it.
  RecordValue recordValue(const JSONDictionary& from, std::shared_ptr<const Column> column,
                          const std::optional<std::string>& recordID) const;

  /// The record id of a record object: its "ID" as text, or a number's decimal text; nothing for
  /// anything else. Every reader of record ids (records, calendar events) reads them so.
  static std::optional<std::string> recordID(const JSONDictionary& from);

  /// "%0.2f KB" of the byte count in `text` (always kilobytes); nothing when it is no number.
  static std::optional<std::string> size(std::string_view text);
};

}  // namespace omcore
