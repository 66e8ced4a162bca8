/*
 * Turns the server's reply for a saved draft into a set of changes to a form. The reply is checked
 * first, then each draft member that names a known field becomes an Entry and goes to the decoder
 * for its kind. Decoders write to a working copy of the form and to the change set through modify
 * or recordStates, so the parser's own form stays as it was. The helpers read JSON held inside
 * texts and return nothing when the shape differs, which lets decoders try one shape after
 * another. Only a bad reply as a whole raises an error; a single odd field does not.
 */
#include "omcore/snapshot/DraftParser.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <utility>

#include "omcore/core/MintaraError.h"
#include "omcore/core/StringExtensions.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/form/request/DraftParamBuilder.h"
#include "omcore/form/request/FormDraftKeys.h"
#include "omcore/snapshot/internal/DraftRestoring.h"
#include "omcore/platform/Diagnostics.h"
#include "omcore/platform/Error.h"

namespace omcore {
namespace detail::drafts {

namespace {

/// The reply's "code" when it is a number with a whole value (3000.0 counts; text and Booleans do
/// not).
std::optional<std::int64_t> draftReplyCode(const JSON& reply) {
  const auto found = reply.find("code");
  if (found == reply.end()) return std::nullopt;
  if (found->is_number_integer()) {
    // An unsigned value above the signed 64-bit maximum would turn into a different number when
    // read as signed, so it counts as no code.
    if (found->is_number_unsigned() && found->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return found->get<std::int64_t>();
  }
  if (found->is_number_float()) {
    const double number = found->get<double>();
    // The limit of 9.0e18 lies below 2^63, about 9.22e18. Converting a double outside the
    // integer's range is undefined, so the tests must come before the cast. 3000.0 passes and
    // gives 3000, while 3000.5 fails the trunc comparison.
    if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.0e18) {
      return static_cast<std::int64_t>(number);
    }
  }
  return std::nullopt;
}

/// Whether a text that is no JSON was meant as JSON: it opens an object or a list (after JSON's
/// white space). Anything else is a plain value (a drop-down's option, a path, a name), which a
/// draft holds as often as JSON and which is no fault.
bool looksLikeJSON(std::string_view text) {
  // A text of blanks only, or an empty one, finds no first character and gives false. " {a" gives
  // true and "Red" gives false.
  const auto first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && (text[first] == '{' || text[first] == '[');
}

/// The text of a JSON value read once more: nothing when it is no JSON, reported (naming `what`)
/// when it was meant as JSON. Most texts of a draft are plain texts that are tried as JSON first,
/// so a failure is common and costs no exception. Nothing of the text goes into the report: it may
/// be a user's value.
std::optional<JSON> readDraftJSON(std::string_view text, std::string_view what) {
  // The last argument switches exceptions off; a failed parse then yields a discarded value, which
  // must be tested before use.
  JSON json = JSON::parse(text, nullptr, false);
  if (!json.is_discarded()) return json;
  if (looksLikeJSON(text)) report(std::string(what) + " does not read as JSON");
  return std::nullopt;
}

// Only the JSON value true sets a flag. A missing member, the text "true" and the number 1 all
// read as false, so an entry without flags comes out enabled and shown.
bool readEntryFlag(const JSON& object, std::string_view key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

}  // namespace

void report(std::string message) { warn(kOrigin, std::move(message)); }

// Absent, wrongly typed and "not an object" all give the same empty result. A caller that must
// tell them apart has to look for the key itself, as restoreUrl does.
std::optional<std::string> textMember(const JSON& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// All or nothing: {"a":"b","n":1} gives no map, because dropping n silently would make the rest
// look complete. An empty object gives an empty map, which is not the same as none.
std::optional<DraftParser::TextMap> textMapOf(const JSON& value) {
  if (!value.is_object()) return std::nullopt;
  DraftParser::TextMap map;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (!it->is_string()) return std::nullopt;
    map.insert_or_assign(it.key(), it->get<std::string>());
  }
  return map;
}

// One element that is not an object of texts discards the whole list, while an empty list is a
// valid result.
std::optional<std::vector<DraftParser::TextMap>> textMapListOf(const JSON& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<DraftParser::TextMap> maps;
  maps.reserve(value.size());
  for (const JSON& element : value) {
    auto map = textMapOf(element);
    if (!map) return std::nullopt;
    maps.push_back(std::move(*map));
  }
  return maps;
}

// The text is parsed once here, and the readers below only test the stored value for their shape.
// If it was no JSON, each of them returns nothing.
DraftText::DraftText(std::string_view text, std::string_view what) : json_(readDraftJSON(text, what)), what_(what) {}

// Applies to a JSON string with its quotation marks: "Red" in quotes gives Red. A bare Red is no
// JSON, so the caller has to use the raw text.
std::optional<std::string> DraftText::text() const {
  if (!json_ || !json_->is_string()) return std::nullopt;
  return json_->get<std::string>();
}

std::optional<std::vector<std::string>> DraftText::textList() const {
  if (!json_ || !json_->is_array()) return std::nullopt;
  std::vector<std::string> texts;
  texts.reserve(json_->size());
  for (const JSON& element : *json_) {
    if (!element.is_string()) return std::nullopt;
    texts.push_back(element.get<std::string>());
  }
  return texts;
}

std::optional<DraftParser::TextMap> DraftText::textMap() const {
  if (!json_) return std::nullopt;
  return textMapOf(*json_);
}

std::optional<std::vector<DraftParser::TextMap>> DraftText::textMapList() const {
  if (!json_) return std::nullopt;
  return textMapListOf(*json_);
}

// Expects exactly two levels, an object whose members are objects of texts. A single member of
// another kind discards the whole result.
std::optional<std::map<std::string, DraftParser::TextMap, std::less<>>> DraftText::nestedTextMap() const {
  if (!json_ || !json_->is_object()) return std::nullopt;
  std::map<std::string, DraftParser::TextMap, std::less<>> nested;
  for (auto it = json_->begin(); it != json_->end(); ++it) {
    auto inner = textMapOf(*it);
    if (!inner) return std::nullopt;
    nested.insert_or_assign(it.key(), std::move(*inner));
  }
  return nested;
}

std::optional<FileNimbraValue> DraftText::fileNimbra() const {
  if (!json_ || !json_->is_object()) return std::nullopt;
  try {
    return FileNimbraValue::fromEncodedJSON(*json_);
  } catch (const Error& error) {
    report(what_ + " is no file descriptor: " + error.what());
    return std::nullopt;
  }
}

// More lenient than getChoicesFrom: a missing id or text becomes an empty one and the number of
// members doesn't matter, so it has a result for any map.
Choice choiceOfIdAndText(const DraftParser::TextMap& map) {
  const auto id = map.find(FormDraftKeys::choiceIDKey);
  const auto text = map.find(FormDraftKeys::choiceTextKey);
  return Choice(id == map.end() ? std::string() : id->second, text == map.end() ? std::string() : text->second);
}

ARModel draftARModel(const DraftParser::TextMap& model) {
  const auto member = [&](std::string_view key) {
    const auto found = model.find(key);
    return found == model.end() ? std::string() : found->second;
  };
  ARModel built;
  // The id used when the draft gives none that can be read.
  built.id = 1;
  const std::string id = member(FormDraftKeys::arModelId);
  // A decimal integer: an optional sign, then ASCII digits only, within 64 bits.
  if (!id.empty()) {
    std::size_t at = (id[0] == '+' || id[0] == '-') ? 1 : 0;
    // A lone sign leaves no characters after it and must not count as a number. The loop then
    // tests all remaining characters, because stoll alone would skip leading blanks and read "12a"
    // as 12. Here "+12" gives 12, while "12a" and "-" keep the id 1.
    bool digits = at < id.size();
    for (std::size_t i = at; i < id.size(); ++i) digits = digits && id[i] >= '0' && id[i] <= '9';
    if (digits) {
      // The digits can still be too many for 64 bits, which stoll reports with this exception.
      try {
        built.id = std::stoll(id);
      } catch (const std::out_of_range&) {
        built.id = 1;
      }
    }
  }
  built.name = member(FormDraftKeys::arModelName);
  built.modelPath = member(FormDraftKeys::arModelFileKey);
  built.thumbnailFilePath = member("thumbnail_file_key");
  built.modelFileURL = member(FormDraftKeys::arModelFileUrl);
  return built;
}

bool isFirstImageType(const JSON& object) {
  // The value of the first image type, written as a decimal text ("1", "01", "+1"); a number is
  // not the text the draft writer stores.
  const auto found = object.find(FormDraftKeys::imageType);
  if (found == object.end() || !found->is_string()) return false;
  // integerFromText reads a member of a dictionary, so the single value is wrapped in one under a
  // temporary key.
  return JSONDictionary(JSON{{"type", *found}}).integerFromText("type") == value(FormDraftImageType::fullPath);
}

// Logs the enabled and shown states without a fieldSetValue. The field comes from the working
// form, not from the entry, so half-finished edits of a decoder are left out; the entry's copy
// serves only if the form has no such field. Each state is stored before it is logged, so the form
// passed along already shows it.
void recordStates(Restore& restore, const Entry& entry) {
  Field field = restore.working.getField(entry.linkName).value_or(entry.field);
  const auto index = restore.working.getIndex(entry.linkName);
  const FieldAccessPath path = FieldAccessPath::field(entry.linkName);
  field.editFieldBase().isDisabled = entry.isDisabled;
  if (index) restore.working.setField(field, *index);
  restore.changeSet.set(path, entry.isDisabled ? FieldTaskType::fieldDisable : FieldTaskType::fieldEnable, restore.working);
  field.editFieldBase().isHidden = entry.isHidden;
  if (index) restore.working.setField(field, *index);
  restore.changeSet.set(path, entry.isHidden ? FieldTaskType::fieldHide : FieldTaskType::fieldShow, restore.working);
}

}  // namespace detail::drafts

DraftParser::DraftParser(Form form) : form(std::move(form)) {}

// Throws for a reply that can't be used as a whole and skips draft members that don't fit. Callers
// who want a promise use parseFrom.
WorkFlowChangeSet DraftParser::restore(const JSON& jsonDict) const {
  using namespace detail::drafts;
  if (!jsonDict.is_object()) throw Error(ResponseError::invalidJSON);
  const auto code = draftReplyCode(jsonDict);
  if (!code) throw Error(ResponseError::invalidJSON);
  if (*code != 3000) {
    // The server's refusal: a deleted draft, one the user may not open, ...
    auto message = textMember(jsonDict, "message");
    // The text under "message" wins over the one under "error". A refusal with neither gives
    // invalidJSON, because there is nothing to show the user.
    if (!message) message = textMember(jsonDict, "error");
    if (message) throw Error(FormError::errorMessage(std::move(*message)));
    throw Error(ResponseError::invalidJSON);
  }
  const auto draft = jsonDict.find("draft");
  if (draft == jsonDict.end() || !draft->is_object()) throw Error(ResponseError::invalidJSON);

  // The working form and the change set both start from the unchanged form, and the decoders then
  // move them forward together.
  Restore restore{form, form, WorkFlowChangeSet({}, {}, {}, form)};
  static const JSON kEmptyText = "";
  for (auto member = draft->begin(); member != draft->end(); ++member) {
    // Members that are no objects, and names the form doesn't have, are passed over, so a draft
    // saved before a field was removed still restores the rest.
    if (!member->is_object()) continue;
    auto field = form.getField(member.key());
    if (!field) continue;
    const JSON& object = *member;
    Entry entry{member.key(), object, std::move(*field), JSON(), false, false, false, std::nullopt};
    const auto value = object.find(FormDraftKeys::fieldValueKey);
    // A missing value counts as an empty text, so text decoders write an empty value. An explicit
    // null stays null, is no text, and leaves those fields with their states only.
    entry.fieldValue = value == object.end() ? kEmptyText : *value;
    entry.isDisabled = readEntryFlag(object, FormDraftKeys::isDisabledKey);
    entry.isHidden = readEntryFlag(object, FormDraftKeys::isHiddenKey);
    entry.clearExistingChoices = readEntryFlag(object, "clear_existing_choices");
    if (const auto modified = object.find("modified_choices"); modified != object.end()) {
      // A list with any malformed element reads as none, and then no choices are added.
      entry.modifiedChoices = textMapListOf(*modified);
    }
    if (entry.field->fieldType() == FieldType::subForm) {
      restoreSubForm(restore, entry);
    } else {
      restoreMainFormField(restore, entry);
    }
  }
  // The change set is a member of a local and not a local itself, so without the move it would be
  // copied.
  return std::move(restore.changeSet);
}

// The promise is already settled when it is returned. Only Error becomes a rejection; an exception
// of another type leaves this function as an exception.
Promise<WorkFlowChangeSet> DraftParser::parseFrom(const JSON& jsonDict) const {
  try {
    return Promise<WorkFlowChangeSet>::fulfilled(restore(jsonDict));
  } catch (const Error& error) {
    return Promise<WorkFlowChangeSet>::rejected(error);
  }
}

// Stores and logs in three steps: value, then enabled state, then visibility. The form is written
// before each step is logged, so the change set is handed a form with exactly the steps so far.
// The caller's field is changed too and carries both states afterwards. If the form lacks the link
// name nothing is stored, but the changes are still logged.
void DraftParser::modify(WorkFlowChangeSet& workFlowChangeSet, Form& inForm, Field& fieldWithNewRecordValue,
                         std::string_view forFieldWithLinkName, bool isDisabled, bool isHidden) {
  const auto index = inForm.getIndex(forFieldWithLinkName);
  const auto write = [&] {
    if (index) inForm.setField(fieldWithNewRecordValue, *index);
  };
  const FieldAccessPath path = FieldAccessPath::field(forFieldWithLinkName);
  write();
  workFlowChangeSet.set(path, FieldTaskType::fieldSetValue, inForm);
  fieldWithNewRecordValue.editFieldBase().isDisabled = isDisabled;
  write();
  workFlowChangeSet.set(path, isDisabled ? FieldTaskType::fieldDisable : FieldTaskType::fieldEnable, inForm);
  fieldWithNewRecordValue.editFieldBase().isHidden = isHidden;
  write();
  workFlowChangeSet.set(path, isHidden ? FieldTaskType::fieldHide : FieldTaskType::fieldShow, inForm);
}

// Accepts only a JSON object, so "[1]" and "12" give nothing although both are valid JSON. The
// caller's field is unknown here, so a report about broken JSON speaks only of "a text".
std::optional<JSON> DraftParser::convertToDictionary(std::string_view text) {
  auto json = detail::drafts::readDraftJSON(text, "a text");
  if (!json || !json->is_object()) return std::nullopt;
  return json;
}

std::optional<Choice> DraftParser::getChoicesFrom(const TextMap& choiceDict) {
  // Requires exactly two members, one of them a non-empty id. If the second is not the display
  // text, the choice is still made, with an empty text.
  if (choiceDict.size() != 2) return std::nullopt;
  const auto id = choiceDict.find(FormDraftKeys::choiceIDKey);
  if (id == choiceDict.end() || id->second.empty()) return std::nullopt;
  const auto text = choiceDict.find(FormDraftKeys::choiceTextKey);
  return Choice(id->second, text == choiceDict.end() ? std::string() : text->second);
}

}  // namespace omcore
