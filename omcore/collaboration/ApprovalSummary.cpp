/*
 * Reads a summary reply into the approval's state, its history and the record's field values.
 * parse() reads these parts in turn, and an exception in one abandons the whole summary. Field
 * values are built by pairing each "meta" object with the "values" object at the same position,
 * and the column type then decides how the value is read. HTML meant for display passes through
 * the sanitiser in richTextValue, while links are accepted only through detail::linkAddress.
 */
#include "omcore/collaboration/ApprovalSummary.h"

#include <nlohmann/json.hpp>

#include "omcore/collaboration/internal/ApprovalReading.h"
#include "omcore/core/ParsingError.h"
#include "omcore/page/html/DOM.h"
#include "omcore/page/html/HtmlSanitizer.h"
#include "omcore/platform/Error.h"

namespace omcore {
namespace {

using detail::approvalText;

ApprovalElement approvalElementFromElementDict(const JSONDictionary& element) {
  ApprovalElement result;
  result.requester = approvalText(element, "requestedby");
  result.recordID = approvalText(element, "recordid");
  result.isApprovalFinished = element.boolValue("isapprovalfinished");
  result.approvalForm.formLinkName = approvalText(element, "formlinkname");
  result.approvalForm.formDisplayName = approvalText(element, "displayname");
  // Every button key is read before a button is made: a reply without one fails as a whole.
  auto approve = approvalText(element, "approvebutton");
  auto reject = approvalText(element, "rejectbutton");
  const bool actionsEnabled = element.boolValue("isactionsenabled");
  const bool recallEnabled = element.boolValue("isrecallenabled");
  // Approve and reject share one flag, so they appear together or not at all, and their labels
  // come from the reply. Recall has its own flag and a fixed label, so it can be the only button.
  if (actionsEnabled) {
    result.actions.emplace_back(std::move(approve), ApprovalStatus::approved);
    result.actions.emplace_back(std::move(reject), ApprovalStatus::rejected);
  }
  if (recallEnabled) result.actions.emplace_back("Recall", ApprovalStatus::recalled);
  return result;
}

ApprovalRecordHistory recordHistoryFromHistoryDict(const JSONDictionary& history) {
  ApprovalRecordHistory result;
  result.actionTime = approvalText(history, "displaytime");
  result.approver = approvalText(history, "approvedby");
  result.actionDate = approvalText(history, "displayperiod");
  result.timeStamp = approvalText(history, "timestamp");
  const auto entity = history.jsonDictionary("approvalelemententity");
  result.entity.actionComment = approvalText(entity, "comments");
  result.entity.actionIcon = approvalText(entity, "actionicon");
  result.entity.submitterIdentifier = approvalText(entity, "submitterid");
  result.entity.action = approvalStatusFromAction(approvalText(entity, "action"));
  result.entity.approvalID = approvalText(entity, "approvalid");
  return result;
}

// The link name matters most here: it is the key under which the field's value is looked up in the
// paired "values" object.
Column columnFromJsonDict(const JSONDictionary& meta) {
  auto displayName = approvalText(meta, "displayname");
  auto linkName = approvalText(meta, "linkname");
  const auto type = columnTypeFromType(meta.intValue("type"));
  return Column(std::move(linkName), std::move(displayName), nullptr, type, false, false, false, std::nullopt,
                std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, std::nullopt,
                {}, ColumnProperty::none(), false, std::nullopt, ColumnAccessType::approval);
}

/// A rich-text value: the server's HTML reduced to formatting, since it is shown in a web view.
RecordValue richTextValue(Column column, const std::string& html) {
  return RecordValue(std::move(column), RecordValueKind::text(HtmlSanitizer::sanitize(html)));
}

// Splits at each comma without trimming, and drops pieces that are exactly "<br>". "Red,<br>,Blue"
// gives Red and Blue; "Red, Blue" gives "Red" and " Blue" with its leading blank. An empty text
// gives one choice with an empty text, and a trailing comma adds one too.
std::vector<RecordChoice> choicesOfText(const std::string& text) {
  std::vector<RecordChoice> choices;
  std::size_t from = 0;
  while (true) {
    const auto comma = text.find(',', from);
    std::string piece = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    if (piece != "<br>") choices.push_back(RecordChoice{piece, piece});
    // Checked after the piece is stored, so the text behind the last comma is kept; moving this up
    // would lose it.
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return choices;
}

// The value may be one comma-separated text or a list of texts. The text form is tried first; in
// the list form each entry is one choice, so commas inside it do not split it and "<br>" entries
// are kept.
RecordValue recordValueForMultiSelectFieldFromJsonDict(const Column& column, const JSONDictionary& values) {
  if (auto text = values.textAcceptingNumber(column.linkName)) {
    return RecordValue(column, RecordValueKind::choices(choicesOfText(*text)));
  }
  auto texts = values.array<std::string>(column.linkName);
  if (!texts) throw Error(ParsingError::valueNotFound(column.linkName));
  std::vector<RecordChoice> choices;
  choices.reserve(texts->size());
  for (auto& text : *texts) choices.push_back(RecordChoice{text, text});
  return RecordValue(column, RecordValueKind::choices(std::move(choices)));
}

/// The link of an anchor in the server's HTML: the first "a" element of the text, read as a
/// browser reads it, when its address is one a link may open (`detail::linkAddress`, the rule of
/// a URL object's "urllink" too). Its label is the anchor's text.
std::optional<RecordLink> anchorLink(const std::string& html) {
  std::shared_ptr<DOMDocument> document;
  try {
    document = HTMLReader::parse(html);
  } catch (const Error&) {
    return std::nullopt;  // past the reader's bounds: no link, the text goes through the sanitiser
  }
  // Only the first anchor counts. If it has no address or an unusable one, later anchors are not
  // tried and the caller falls back to rich text.
  const auto anchors = document->getElementsByTag("a");
  if (anchors.empty()) return std::nullopt;
  const auto href = anchors.front()->attributeValue("href");
  if (!href) return std::nullopt;
  auto address = detail::linkAddress(*href);
  if (!address) return std::nullopt;
  return RecordLink{anchors.front()->text(), std::move(*address), std::nullopt};
}

// The two value forms fail differently. An object with a missing text or an unusable address
// returns nullopt, which drops the field, whereas a plain text without a usable link is still
// shown as rich text. Only a value that is neither form throws.
std::optional<RecordValue> recordValueForURLFieldFromJsonDict(const Column& column, const JSONDictionary& values) {
  if (auto object = values.object(column.linkName)) {
    const auto value = object->text("urlvalue");
    const auto link = object->text("urllink");
    if (!value || !link) return std::nullopt;
    auto address = detail::linkAddress(*link);
    if (!address) return std::nullopt;
    return RecordValue(column, RecordValueKind::link(RecordLink{*value, std::move(*address), std::nullopt}));
  }
  auto text = values.textAcceptingNumber(column.linkName);
  if (!text) throw Error(ParsingError::valueNotFound(column.linkName));
  if (auto link = anchorLink(*text)) return RecordValue(column, RecordValueKind::link(std::move(*link)));
  // The value is now HTML text and not a link, so its column must say richtext; with the original
  // column it would still be announced as a URL field.
  Column rebuilt(column.linkName, column.displayName, ColumnType::richtext, ColumnProperty::none(), column.inQuickView,
                 column.inDetailView, ColumnAccessType::approval);
  return richTextValue(std::move(rebuilt), *text);
}

std::vector<RecordValue> approvalRecordValuesFromMetaDicts(const std::vector<JSONDictionary>& metas,
                                                           const std::vector<JSONDictionary>& values) {
  // Paired by position: a reply with fewer value objects than fields would show a record for
  // approval with fields missing.
  if (values.size() < metas.size()) throw Error(ParsingError::valueNotFound("values"));
  // All columns are read before any value, so a faulty "meta" object is reported ahead of a faulty
  // value. Extra value objects are ignored: with 3 metas and 4 values, the fourth is never read.
  std::vector<Column> columns;
  columns.reserve(metas.size());
  for (const auto& meta : metas) columns.push_back(columnFromJsonDict(meta));
  std::vector<RecordValue> recordValues;
  recordValues.reserve(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Column& column = columns[i];
    switch (column.type) {
      case ColumnType::multiselect:
        recordValues.push_back(recordValueForMultiSelectFieldFromJsonDict(column, values[i]));
        break;
      case ColumnType::url:
        // A dropped URL field adds nothing, so recordValues can be shorter than columns. Match
        // results by their column, not by index.
        if (auto value = recordValueForURLFieldFromJsonDict(column, values[i])) recordValues.push_back(std::move(*value));
        break;
      case ColumnType::richtext:
        recordValues.push_back(richTextValue(column, approvalText(values[i], column.linkName)));
        break;
      default:
        // Covers every other type: the text is stored without sanitising, so it must be displayed
        // as plain text and not as HTML.
        recordValues.emplace_back(column, RecordValueKind::text(approvalText(values[i], column.linkName)));
        break;
    }
  }
  return recordValues;
}

}  // namespace

ApprovalSummary ApprovalSummaryParser::parse() const {
  ApprovalSummary summary;
  // The order of these reads decides which key an error names when several are faulty: the
  // approval element first, then the history, then the fields.
  summary.approvalElement = approvalElementFromElementDict(jsonDict.jsonDictionary("approvalelement"));
  for (const auto& history : jsonDict.arrayValue<JSONDictionary>("recordhistory")) {
    summary.recordHistories.push_back(recordHistoryFromHistoryDict(history));
  }
  const auto metas = jsonDict.arrayValue<JSONDictionary>("meta");
  const auto values = jsonDict.arrayValue<JSONDictionary>("values");
  summary.recordValues = approvalRecordValuesFromMetaDicts(metas, values);
  // Carried along because a later approval action takes its workspace, app and environment from
  // here; without it that request is refused.
  summary.component = component;
  return summary;
}

ApprovalButton::ApprovalButton(std::string buttonName, ApprovalStatus action)
    : buttonName(std::move(buttonName)), action(action) {}

}  // namespace omcore
