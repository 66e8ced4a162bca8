/*
 * Builds, compares and reads the entries of an offline list. The factories wrap their arguments in
 * one alternative of the value variant, while lookups go to the keyed `valuesDict` and titles to
 * the ordered `values`; nothing here keeps the two in step. Both titles pass through the same text
 * filter, so their positions count text values, not fields.
 */
#include "omcore/offline/OfflineRecord.h"

#include <algorithm>

namespace omcore {

// Records compare by id, so two subforms holding the same ids in the same order are equal even
// when the records' values differ.
bool operator==(const OfflineRecordValue::Value::Subform& a, const OfflineRecordValue::Value::Subform& b) {
  return a.records == b.records;
}

bool operator==(const OfflineRecordValue::Value::Array& a, const OfflineRecordValue::Value::Array& b) {
  return a.values == b.values;
}

bool operator==(const OfflineRecordValue::Value& a, const OfflineRecordValue::Value& b) { return a.value == b.value; }

bool operator==(const OfflineRecordValue& a, const OfflineRecordValue& b) {
  return a.fieldLinkname == b.fieldLinkname && a.value == b.value;
}

OfflineRecordValue::Value OfflineRecordValue::Value::link(std::string url, std::string title, std::string linkname) {
  return {Link{std::move(url), std::move(title), std::move(linkname)}};
}
OfflineRecordValue::Value OfflineRecordValue::Value::text(std::string text) { return {Text{std::move(text)}}; }
OfflineRecordValue::Value OfflineRecordValue::Value::image(std::string filePath) { return {Image{std::move(filePath)}}; }
OfflineRecordValue::Value OfflineRecordValue::Value::file(std::string filePath) { return {File{std::move(filePath)}}; }
OfflineRecordValue::Value OfflineRecordValue::Value::subform(std::vector<OfflineRecord> records) {
  return {Subform{std::move(records)}};
}
OfflineRecordValue::Value OfflineRecordValue::Value::array(std::vector<Value> values) {
  return {Array{std::move(values)}};
}

std::optional<OfflineRecordValue> OfflineRecord::getValue(const std::string& forLinkname) const {
  const auto found = valuesDict.find(forLinkname);
  if (found == valuesDict.end()) return std::nullopt;
  return found->second;
}

std::vector<OfflineRecordValue> OfflineRecord::getTextFieldValues() const {
  std::vector<OfflineRecordValue> texts;
  for (const auto& value : values) {
    if (std::holds_alternative<OfflineRecordValue::Value::Text>(value.value.value)) texts.push_back(value);
  }
  return texts;
}

bool operator==(const OfflineRecord& a, const OfflineRecord& b) { return a.recordID == b.recordID; }

std::optional<std::string> OfflineRecord::getPrimaryTitle() const {
  const auto texts = getTextFieldValues();
  if (texts.empty()) return std::nullopt;
  // The filter kept only the Text alternative, so this std::get cannot throw.
  return std::get<OfflineRecordValue::Value::Text>(texts.front().value.value).text;
}

std::string OfflineRecord::getSecondaryTitle() const {
  const auto texts = getTextFieldValues();
  std::string title;
  // Index 0 is the primary title. Texts "Ann", "", "Rome", "Lead", "x" give "Rome, Lead": the
  // empty one is skipped but still uses up its place, so "x" is not pulled in.
  for (std::size_t i = 1; i < texts.size() && i < 4; ++i) {
    const auto& text = std::get<OfflineRecordValue::Value::Text>(texts[i].value.value).text;
    if (text.empty()) continue;
    if (!title.empty()) title += ", ";
    title += text;
  }
  return title;
}

void OfflineReport::deleteRecord(const OfflineRecord& record) {
  // Matching by id lets a caller pass a copy with outdated values. The argument may also refer
  // into `records`, as it is not read after the erase.
  const auto found = std::find(records.begin(), records.end(), record);
  if (found != records.end()) records.erase(found);
}

}  // namespace omcore
