#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "omcore/form/model/Form.h"
#include "omcore/platform/Export.h"

namespace omcore {

struct OfflineRecord;

/// One shown value of a stored entry: the field's display name and the value.
struct OMCORE_API OfflineRecordValue {
  struct Value {
    struct Link {
      std::string url, title, linkname;
      friend bool operator==(const Link&, const Link&) = default;
    };
    struct Text {
      std::string text;
      friend bool operator==(const Text&, const Text&) = default;
    };
    struct Image {
      std::string filePath;
      friend bool operator==(const Image&, const Image&) = default;
    };
    struct File {
      std::string filePath;
      friend bool operator==(const File&, const File&) = default;
    };
    struct Subform {
      std::vector<OfflineRecord> records;
      friend bool operator==(const Subform&, const Subform&);
    };
    struct Array {
      std::vector<Value> values;
      friend bool operator==(const Array&, const Array&);
    };

    std::variant<Link, Text, Image, File, Subform, Array> value;

    // Out of line: a subform value holds records, whose type is complete only below.
    static Value link(std::string url, std::string title, std::string linkname);
    static Value text(std::string text);
    static Value image(std::string filePath);
    static Value file(std::string filePath);
    static Value subform(std::vector<OfflineRecord> records);
    static Value array(std::vector<Value> values);

    friend bool operator==(const Value&, const Value&);
  };

  std::string fieldLinkname;
  Value value;

  friend bool operator==(const OfflineRecordValue&, const OfflineRecordValue&);
};

/// A stored entry as the host lists it: its id, one value per shown field in field order, and the
/// same values keyed by field link name. Two records are equal when their ids are.
struct OMCORE_API OfflineRecord {
  std::string recordID;
  std::vector<OfflineRecordValue> values;
  std::unordered_map<std::string, OfflineRecordValue> valuesDict;

  /// The value kept under the link name, or nothing.
  std::optional<OfflineRecordValue> getValue(const std::string& forLinkname) const;
  /// The first text value, even an empty one; nothing without a text value.
  std::optional<std::string> getPrimaryTitle() const;
  /// The second to fourth text values that are not empty, joined with ", ".
  std::string getSecondaryTitle() const;

  friend bool operator==(const OfflineRecord& a, const OfflineRecord& b);

 private:
  std::vector<OfflineRecordValue> getTextFieldValues() const;
};

OMCORE_API bool operator==(const OfflineRecord& a, const OfflineRecord& b);

/// A form's stored entries, shown as a simple report.
struct OMCORE_API OfflineReport {
  Form form;
  std::vector<OfflineRecord> records;

  /// Removes the first record with the same id; nothing when there is none.
  void deleteRecord(const OfflineRecord& record);
};

// The friends above, exported (see omcore/platform/Export.h).
OMCORE_API bool operator==(const OfflineRecordValue::Value::Subform& a, const OfflineRecordValue::Value::Subform& b);
OMCORE_API bool operator==(const OfflineRecordValue::Value::Array& a, const OfflineRecordValue::Value::Array& b);
OMCORE_API bool operator==(const OfflineRecordValue::Value& a, const OfflineRecordValue::Value& b);
OMCORE_API bool operator==(const OfflineRecordValue& a, const OfflineRecordValue& b);

}  // namespace omcore
