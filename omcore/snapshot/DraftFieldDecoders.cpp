/*
 * Restores one field of the main form from its entry in a saved draft. restoreMainFormField picks
 * a decoder by field type, and the decoder edits entry.field, a copy that nothing else sees until
 * recordField hands it to DraftParser::modify. That call stores the copy in restore.working and
 * logs the changes in restore.changeSet, so edits must come before it. The fallback, recordStates,
 * starts again from the field in the working form and so drops edits made to the copy. Many values
 * are texts that hold JSON themselves, which is why decoders try DraftText before taking a text
 * literally.
 */
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldPathResolution.h"
#include "omcore/form/model/FieldType.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/MediaFieldValues.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/snapshot/DraftParser.h"
#include "omcore/form/request/FormDraftKeys.h"
#include "omcore/snapshot/internal/DraftRestoring.h"
#include "omcore/page/html/HTMLUtil.h"
#include "omcore/workflow/FormWorkFlowController.h"

// The main-form decoders: one per group of field kinds. Each reads the entry's value in the shape
// its kind keeps in a draft, writes it into the field's copy and records the field; a value that
// does not decode records the field's two states alone.

namespace omcore::detail::drafts {
namespace {

/// The option a single-select field offers for an answer of the user's own; it stays last.
constexpr std::string_view kAllowOtherChoicesKey = "ALLOW_OTHER_CHOICES";

// Stands for "no single choice" in calls to setValue that pass a list or a text instead. The
// static is built on first use and lives until the program ends, so returning a reference is fine.
const Choice& defaultDraftChoice() {
  static const Choice empty = Choice::undecoded("", "");
  return empty;
}

const std::string* draftValueText(const Entry& entry) {
  return entry.fieldValue.is_string() ? &entry.fieldValue.get_ref<const std::string&>() : nullptr;
}

// Names the field in reports without quoting its value, which may be something the user typed.
std::string valueWhat(const Entry& entry) { return "the draft value of " + entry.linkName; }

// Logs three changes for the field: its value, then enabled or disabled, then shown or hidden.
void recordField(Restore& restore, Entry& entry) {
  DraftParser::modify(restore.changeSet, restore.working, entry.field, entry.linkName, entry.isDisabled, entry.isHidden);
}

// Replaces entry.field with the field that setValue returns. Nothing reaches the working form or
// the change set until recordField is called. Only composite fields pass a sub-field name.
void setDraftValue(Entry& entry, const std::vector<Choice>& choices, const Choice& choice, const std::string& text,
                   const std::string& subFieldLinkName = {}) {
  entry.field = DraftParser::setValue(entry.field, choices, choice, text, subFieldLinkName, std::nullopt).taskField;
}

// Maps that getChoicesFrom refuses, such as those with an empty id or a number of members other
// than two, are skipped. The rest keep their order, so the result can be shorter than the input or
// empty.
std::vector<Choice> choicesOfPairs(const std::vector<DraftParser::TextMap>& maps) {
  std::vector<Choice> choices;
  for (const auto& map : maps) {
    if (auto choice = DraftParser::getChoicesFrom(map)) choices.push_back(std::move(*choice));
  }
  return choices;
}

template <class Protocol>
void restoreDirectText(Restore& restore, Entry& entry) {
  const std::string* text = draftValueText(entry);
  // The cast is tested first because the pointer returned by edit is used below without a check.
  if (entry.field.typeCast<Protocol>() == nullptr || text == nullptr) return recordStates(restore, entry);
  TextFieldValue& value = entry.field.edit<Protocol>()->fieldValue;
  value.setValue(*text);
  value.setPreviousValue(*text);
  recordField(restore, entry);
}

// Empties the field's choices and logs that as a change of its own, ahead of the value. If
// clearChoices yields no field, the entry stays as it was. If the working form doesn't know the
// link name, the copy is cleared but nothing is logged.
void clearDraftChoices(Restore& restore, Entry& entry) {
  ClearChoicesResult cleared = FormWorkFlowController::clearChoices(entry.field);
  if (!cleared.field) return;
  entry.field = std::move(*cleared.field);
  auto* choice = entry.field.edit<ChoiceFieldProtocol>();
  if (choice == nullptr) return;
  choice->fetchedAllChoices = true;
  const auto index = restore.working.getIndex(entry.linkName);
  if (!index) return;
  // The cleared field has to be in the working form before the change is logged, because the
  // change set is given that form.
  restore.working.setField(entry.field, *index);
  const auto path = getFieldAccessPath(restore.working, entry.linkName);
  if (!path) return;
  restore.changeSet.set(*path, FieldTaskType::clear, restore.working);
}

// Appends the choices that the draft added to the field's own and also keeps them apart in
// modifiedChoices. An entry without such choices, or with none usable, leaves the field untouched.
void addModifiedChoices(Entry& entry) {
  if (!entry.modifiedChoices) return;
  std::vector<Choice> added = choicesOfPairs(*entry.modifiedChoices);
  if (added.empty()) return;
  if (auto* single = entry.field.edit<SingleSelectChoiceFieldProtocol>()) {
    std::vector<Choice>& choices = single->fieldValue.choices;
    // Copied and not moved, because the insertions below still read the list. The multi-select
    // branch inserts first and can therefore move it.
    single->fieldValue.modifiedChoices = added;
    // Keeps the option for a free answer at the end: [A, ALLOW_OTHER_CHOICES] plus [B] becomes [A,
    // B, ALLOW_OTHER_CHOICES]. The test for an empty list must come before back().
    if (single->allowOtherChoice && !choices.empty() && choices.back().key == kAllowOtherChoicesKey) {
      Choice other = std::move(choices.back());
      choices.pop_back();
      choices.insert(choices.end(), added.begin(), added.end());
      choices.push_back(std::move(other));
    } else {
      choices.insert(choices.end(), added.begin(), added.end());
    }
  } else if (auto* multi = entry.field.edit<MultiSelectChoiceFieldProtocol>()) {
    multi->fieldValue.choices.insert(multi->fieldValue.choices.end(), added.begin(), added.end());
    multi->fieldValue.modifiedChoices = std::move(added);
  }
}

// Works in three steps: clear the old choices, add those the draft brought, then set the
// selection. Clearing later would remove the added choices again. Lookup fields store ids with
// texts, while other choice fields may store bare texts.
void restoreChoices(Restore& restore, Entry& entry) {
  if (entry.clearExistingChoices) clearDraftChoices(restore, entry);
  addModifiedChoices(entry);
  const std::string* text = draftValueText(entry);
  const auto* choiceField = entry.field.typeCast<ChoiceFieldProtocol>();
  if (choiceField != nullptr && choiceField->isLookupField) {
    // An empty selection is still recorded as a value, not through recordStates, which would lose
    // the choices just added to the copy.
    if (text == nullptr || text->empty()) return recordField(restore, entry);
    const FieldType type = entry.field->fieldType();
    const DraftText decoded(*text, valueWhat(entry));
    // A multi-select expects a list of id and text pairs and skips unusable ones. A single select
    // expects one pair, and if that pair is unusable only the states are recorded.
    if (isMultiSelectField(type)) {
      if (auto maps = decoded.textMapList()) {
        setDraftValue(entry, choicesOfPairs(*maps), defaultDraftChoice(), "");
        return recordField(restore, entry);
      }
    } else if (isSingleSelectField(type)) {
      if (auto map = decoded.textMap()) {
        auto choice = DraftParser::getChoicesFrom(*map);
        if (!choice) return recordStates(restore, entry);
        setDraftValue(entry, {}, *choice, "");
        return recordField(restore, entry);
      }
    }
    // Reached when the text has a different shape from the one the field type expects. The field
    // is recorded with the value it already had.
    return recordField(restore, entry);
  }
  // Three readings are tried in turn. The text ["Red","Blue"] gives two choices whose key and
  // value are equal, a quoted JSON string gives one choice, and anything else is passed on as
  // written. A text such as 12 is valid JSON but neither a list nor a string, so it also goes on
  // as the plain text 12.
  if (text != nullptr) {
    const DraftText decoded(*text, valueWhat(entry));
    if (auto texts = decoded.textList()) {
      std::vector<Choice> choices;
      for (const std::string& each : *texts) choices.emplace_back(each, each);
      setDraftValue(entry, choices, defaultDraftChoice(), "");
    } else if (auto single = decoded.text()) {
      setDraftValue(entry, {}, Choice(*single, *single), "");
    } else {
      setDraftValue(entry, {}, defaultDraftChoice(), *text);
    }
    return recordField(restore, entry);
  }
  // Here the value is a real JSON list and not a text holding one. Elements lacking a textual id
  // or display text are skipped, so an empty selection is possible.
  if (entry.fieldValue.is_array()) {
    std::vector<Choice> choices;
    for (const JSON& element : entry.fieldValue) {
      const auto id = textMember(element, FormDraftKeys::choiceIDKey);
      const auto shown = textMember(element, FormDraftKeys::choiceTextKey);
      if (id && shown) choices.emplace_back(*id, *shown);
    }
    setDraftValue(entry, choices, defaultDraftChoice(), "");
    return recordField(restore, entry);
  }
  report("Error Occured: the draft value of " + entry.linkName + " is neither a text nor a list");
  recordStates(restore, entry);
}

// A single pair is tried before a list of pairs, both on the same parsed text. An unusable single
// pair leaves the value alone, whereas unusable pairs in a list are just left out.
void restoreUsers(Restore& restore, Entry& entry) {
  const std::string* text = draftValueText(entry);
  if (text == nullptr || text->empty()) return recordStates(restore, entry);
  const DraftText decoded(*text, valueWhat(entry));
  if (auto map = decoded.textMap()) {
    auto choice = DraftParser::getChoicesFrom(*map);
    if (!choice) return recordStates(restore, entry);
    setDraftValue(entry, {}, *choice, "");
    return recordField(restore, entry);
  }
  if (auto maps = decoded.textMapList()) {
    setDraftValue(entry, choicesOfPairs(*maps), defaultDraftChoice(), "");
    return recordField(restore, entry);
  }
  recordStates(restore, entry);
}

// Collects every part before writing any of them, so a part that is not a text leaves the field's
// value unchanged instead of half restored.
void restoreComposite(Restore& restore, Entry& entry) {
  const std::string* text = draftValueText(entry);
  if (text == nullptr) return recordStates(restore, entry);
  const auto object = DraftParser::convertToDictionary(*text);
  std::vector<std::pair<std::string, std::string>> parts;
  if (object) {
    for (auto member = object->begin(); member != object->end(); ++member) {
      if (!member->is_string()) {
        parts.clear();
        return recordField(restore, entry);
      }
      parts.emplace_back(member.key(), member->get<std::string>());
    }
  } else {
    return recordField(restore, entry);
  }
  // Each part is written under its own sub-field name, and each call builds on the field left by
  // the one before.
  for (const auto& [name, value] : parts) setDraftValue(entry, {}, Choice(value, value), value, name);
  // The whole field is stored first, so the working form already holds all parts when the loop
  // below logs them one by one. For {"city":"Oslo","zip":"0150"} that means the three changes of
  // the field, then one fieldSetValue for city and one for zip.
  recordField(restore, entry);
  for (const auto& [name, value] : parts) {
    restore.changeSet.set(FieldAccessPath::compositeField(entry.linkName, name), FieldTaskType::fieldSetValue,
                          restore.working);
  }
}

// A text that reads as a file descriptor supplies the path and is kept with the value. Any other
// text, the empty one included, is taken as the path itself.
MediaFieldValue draftMediaValue(const std::string& text, std::string_view what) {
  if (auto nimbra = DraftText(text, what).fileNimbra()) {
    // The path is read before the descriptor is moved into the value, since arguments of one call
    // have no fixed order of evaluation.
    std::string path = nimbra->getSourcePath();
    return MediaFieldValue(std::nullopt, std::move(path), std::move(nimbra));
  }
  return MediaFieldValue(std::nullopt, text);
}

void restoreMedia(Restore& restore, Entry& entry) {
  const std::string* text = draftValueText(entry);
  if (text == nullptr) return recordStates(restore, entry);
  // The two field types are tested separately because each is edited through its own type. A field
  // that is neither gets its states only.
  if (entry.field.typeCast<MediaFieldProtocol>()) {
    entry.field.edit<MediaFieldProtocol>()->fieldValue = draftMediaValue(*text, valueWhat(entry));
  } else if (entry.field.typeCast<FileUploadField>()) {
    entry.field.edit<FileUploadField>()->fieldValue = draftMediaValue(*text, valueWhat(entry));
  } else {
    return recordStates(restore, entry);
  }
  recordField(restore, entry);
}

// Takes the text literally, without trying it as JSON, so a value such as [1] stays the text [1].
void restoreTextValue(Restore& restore, Entry& entry) {
  const std::string* text = draftValueText(entry);
  if (text == nullptr) return recordStates(restore, entry);
  setDraftValue(entry, {}, defaultDraftChoice(), *text);
  recordField(restore, entry);
}

// The address is the entry's value, while title and link name are members beside it in the entry's
// object. All checks run before the first edit, so a refused entry changes nothing.
void restoreUrl(Restore& restore, Entry& entry) {
  const std::string* text = draftValueText(entry);
  const auto present = [&](std::string_view key) { return entry.object.contains(key); };
  const auto title = textMember(entry.object, "title");
  const auto link = textMember(entry.object, "link_name");
  // textMember can't tell a missing member from one of the wrong type, hence the separate presence
  // test. A missing title becomes an empty text, but a title that is, say, a number rejects the
  // whole entry.
  if (text == nullptr || (present("title") && !title) || (present("link_name") && !link) ||
      entry.field.typeCast<UrlField>() == nullptr) {
    return recordStates(restore, entry);
  }
  auto* url = entry.field.edit<UrlField>();
  url->urlFieldValue.setValue(*text);
  url->titleFieldValue.setValue(title.value_or(""));
  url->linkNameFieldValue.setValue(link.value_or(""));
  url->urlFieldValue.setPreviousValue(*text);
  url->titleFieldValue.setPreviousValue(title.value_or(""));
  url->linkNameFieldValue.setValue(link.value_or(""));
  recordField(restore, entry);
}

void restoreImage(Restore& restore, Entry& entry) {
  const std::string* text = draftValueText(entry);
  if (text == nullptr || entry.field.typeCast<ImageField>() == nullptr) return recordStates(restore, entry);
  // An empty text keeps the image the field already has and records it together with the states.
  if (text->empty()) return recordField(restore, entry);
  auto* image = entry.field.edit<ImageField>();
  if (auto nimbra = DraftText(*text, valueWhat(entry)).fileNimbra()) {
    // Name and path are taken out before the descriptor is moved into the image value. A
    // descriptor without a document name gives an empty name.
    const std::string name = nimbra->docName.value_or("");
    std::string path = nimbra->getSourcePath();
    image->imageFieldValue =
        ImageFieldValue(std::nullopt, std::nullopt, std::nullopt, std::move(path), name, name, std::move(nimbra));
  } else {
    const std::string path = HTMLUtil::extractSourcePath(*text);
    // The first image type uses the extracted path as it is and the others get the shared prefix
    // in front. The URL part below receives the path without the prefix in both cases.
    const std::string source = isFirstImageType(entry.object) ? path : std::string(kSharedImagePrefix) + path;
    image->imageFieldValue =
        ImageFieldValue(std::nullopt, std::nullopt, std::nullopt, source, std::nullopt, std::nullopt, std::nullopt);
    image->urlFieldValue.setValue(path);
    image->urlFieldValue.setPreviousValue(path);
  }
  recordField(restore, entry);
}

// Fields of the users module fill selectedValue directly, and all others go through setValue with
// an ordinary choice. In both cases an entry without a textual id changes nothing but the states.
void restoreCRM(Restore& restore, Entry& entry) {
  const std::string* text = draftValueText(entry);
  const auto object = text == nullptr ? std::nullopt : DraftParser::convertToDictionary(*text);
  if (!object) return recordStates(restore, entry);
  const auto* crm = entry.field.typeCast<CRMField>();
  if (crm != nullptr && crm->moduleType == ModuleType::users) {
    const auto id = textMember(*object, FormDraftKeys::choiceIDKey);
    if (!id) return recordStates(restore, entry);
    auto shown = textMember(*object, FormDraftKeys::valueKey);
    // Without a ready display text one is composed as the user name, " - " and the mail address.
    // Both must be present, since half of it is not accepted.
    if (!shown) {
      const auto user = textMember(*object, FormDraftKeys::userNameKey);
      const auto email = textMember(*object, FormDraftKeys::emailIdKey);
      if (!user || !email) return recordStates(restore, entry);
      shown = *user + " - " + *email;
    }
    CRMFieldValue selected;
    selected.id = *id;
    selected.value = std::move(*shown);
    entry.field.edit<CRMField>()->selectedValue = std::move(selected);
    return recordField(restore, entry);
  }
  const auto id = textMember(*object, FormDraftKeys::choiceIDKey);
  const auto shown = textMember(*object, FormDraftKeys::choiceTextKey);
  // Unlike the users branch there is no substitute for a missing display text.
  if (!id || !shown) return recordStates(restore, entry);
  setDraftValue(entry, {}, Choice(*id, *shown), "");
  recordField(restore, entry);
}

void restoreIntegration(Restore& restore, Entry& entry) {
  const std::string* text = draftValueText(entry);
  if (text == nullptr) return recordStates(restore, entry);
  // Starts from the empty choice, so a text that doesn't hold both an id and a display text sets
  // that empty choice as the value. Only a value that is no text at all leaves the field's value
  // alone.
  Choice choice = defaultDraftChoice();
  if (auto map = DraftText(*text, valueWhat(entry)).textMap()) {
    const auto id = map->find(FormDraftKeys::choiceIDKey);
    const auto shown = map->find(FormDraftKeys::choiceTextKey);
    if (id != map->end() && shown != map->end()) choice = Choice(id->second, shown->second);
  }
  setDraftValue(entry, {}, choice, "");
  recordField(restore, entry);
}

void restoreAR(Restore& restore, Entry& entry) {
  const std::string* text = draftValueText(entry);
  if (text == nullptr || entry.field.typeCast<ARField>() == nullptr) return recordStates(restore, entry);
  // The reading succeeds only if every member is itself an object of texts. Otherwise, or when the
  // model member is missing, the field is recorded with its present value.
  if (auto nested = DraftText(*text, valueWhat(entry)).nestedTextMap()) {
    const auto model = nested->find(FormDraftKeys::arModel);
    if (model != nested->end()) {
      entry.field.edit<ARField>()->fieldValue = ARFieldValue(draftARModel(model->second), {}, ARSaturation{});
    }
  }
  recordField(restore, entry);
}

}  // namespace

// The type only selects the decoder; decoders that need a particular class test the cast
// themselves and fall back to the states. A field type without a case here is restored as plain
// text, so a new type with a structured value needs its own case.
void restoreMainFormField(Restore& restore, Entry& entry) {
  switch (entry.field->fieldType()) {
    case FieldType::singleLine:
    case FieldType::email:
    case FieldType::number:
    case FieldType::decimal:
    case FieldType::percentage:
    case FieldType::currency:
    case FieldType::password:
      return restoreDirectText<SingleLineFieldProtocol>(restore, entry);
    case FieldType::multiLine:
    case FieldType::richText:
      return restoreDirectText<MultiLineFieldProtocol>(restore, entry);
    case FieldType::dropdown:
    case FieldType::radio:
    case FieldType::multiselect:
    case FieldType::checkbox:
      return restoreChoices(restore, entry);
    case FieldType::usersSingleSelect:
    case FieldType::usersMultiSelect:
      return restoreUsers(restore, entry);
    case FieldType::name:
    case FieldType::address:
      return restoreComposite(restore, entry);
    case FieldType::audio:
    case FieldType::video:
    case FieldType::fileUpload:
      return restoreMedia(restore, entry);
    case FieldType::url:
      return restoreUrl(restore, entry);
    case FieldType::image:
      return restoreImage(restore, entry);
    case FieldType::crm:
      return restoreCRM(restore, entry);
    case FieldType::integration:
      return restoreIntegration(restore, entry);
    case FieldType::ar:
      return restoreAR(restore, entry);
    case FieldType::subForm:
      return restoreSubForm(restore, entry);
    default:
      // Date, phone and every kind whose value is a plain text.
      return restoreTextValue(restore, entry);
  }
}

}  // namespace omcore::detail::drafts
