/*
 * Copies the current values of source fields into the configuration that is handed to the form
 * being opened. Both entry points walk a copy of the mapping, resolve each source to a field or to
 * a row's cell, read its value and give it to storeForReceivers, which picks the query or the
 * client setter for each receiver. A source that cannot be resolved is skipped and its receivers
 * stay untouched, so capturing again into the same configuration keeps earlier values where there
 * is nothing new.
 */
#include "omcore/lookup/LookupPassParamCapture.h"

#include <memory>
#include <utility>
#include <vector>

#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFieldValues.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/InputValues.h"

namespace omcore {
namespace {

using ValueCase = InputValues::Case;

// An empty vector means there is nothing to pass. That differs from one empty string: an empty
// text field gives {""} and replaces an earlier value, an unpicked choice gives {} and replaces
// none.
std::vector<std::string> passedTexts(const InputValues& value) {
  switch (value.kind()) {
    case ValueCase::textFieldValue: return {value.getIf<ValueCase::textFieldValue>()->fieldValue};
    case ValueCase::decisionFieldValue:
      return {value.getIf<ValueCase::decisionFieldValue>()->fieldValue ? "true" : "false"};
    case ValueCase::singleSelectChoiceFieldValue: {
      const auto& selected = value.getIf<ValueCase::singleSelectChoiceFieldValue>()->fieldValue.selectedChoice;
      if (!selected) return {};
      return {selected->key};
    }
    case ValueCase::multiSelectChoiceFieldValue: {
      std::vector<std::string> keys;
      for (const Choice& choice : value.getIf<ValueCase::multiSelectChoiceFieldValue>()->fieldValue.selectedChoices) {
        keys.push_back(choice.key);
      }
      return keys;
    }
    case ValueCase::phoneNumberFieldValue: {
      const auto* phone = value.getIf<ValueCase::phoneNumberFieldValue>();
      return {phone->countryCode + phone->number};
    }
    default: return {};
  }
}

std::string joinedIds(const std::vector<std::string>& texts) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined += ',';
    joined += texts[i];
  }
  return joined;
}

bool isLookupSource(const Field& source) {
  const auto* choice = source.typeCast<ChoiceFieldProtocol>();
  return choice != nullptr && choice->isLookupField;
}

// The receiver's query flag is tested before the kind of source, so a lookup with s2 and s1
// selected reaches a query receiver as two texts and a client receiver as the one text "s2,s1".
void storeForReceivers(LookupPassParamConfiguration& configuration, const std::vector<ParamFieldInfo>& receivers,
                       const Field& source, const InputValues& value) {
  for (const ParamFieldInfo& receiver : receivers) {
    if (receiver.shouldPassInQuery) {
      std::vector<std::string> texts = passedTexts(value);
      if (!texts.empty()) configuration.setLookupParamValues(receiver.fieldAccessPath, std::move(texts));
    } else if (isLookupSource(source)) {
      // A lookup passes the ids of its selected records.
      const std::vector<std::string> texts = passedTexts(value);
      if (!texts.empty()) {
        configuration.setParamValue(receiver.fieldAccessPath,
                                    std::make_shared<const InputValues>(InputValues::textFieldValue(joinedIds(texts))));
      }
    } else {
      // There is no emptiness check on this branch: a plain choice without a selection is still
      // stored as a value.
      configuration.setParamValue(receiver.fieldAccessPath, std::make_shared<const InputValues>(value));
    }
  }
}

// linkName() depends on the kind of path: for subFormField it names the subform, for
// subFormCompositeField the composite column inside it.
std::optional<Field> sourceField(const Form& form, const FieldAccessPath& path) {
  switch (path.kind()) {
    case FieldAccessPath::Case::field:
    case FieldAccessPath::Case::compositeField: return form.getField(path.linkName());
    case FieldAccessPath::Case::subFormField: return form.getFieldInSubForm(path.linkName(), path.fieldLinkName());
    case FieldAccessPath::Case::subFormCompositeField:
      return form.getFieldInSubForm(path.subFormLinkName(), path.linkName());
  }
  return std::nullopt;
}

}  // namespace

void captureLookupPassParamFieldValues(LookupPassParamConfiguration& configuration, const Form& from) {
  // A copy, so the loop does not walk a map that belongs to the object its setters change.
  const auto mapping = configuration.paramMappingDict;
  for (const auto& [source, receivers] : mapping) {
    const std::optional<Field> field = sourceField(from, source);
    if (!field) continue;
    InputValues value = getValue(*field);
    if (source.kind() == FieldAccessPath::Case::compositeField) {
      if (const auto* composite = field->typeCast<CompositeFieldProtocol>()) {
        // When the part is not found, value stays that of the whole composite.
        if (auto part = getValue(*composite, source.subFieldLinkName())) value = getValue(*part);
      }
    }
    storeForReceivers(configuration, receivers, *field, value);
  }
}

void captureLookupPassParamFieldValuesFor(LookupPassParamConfiguration& configuration,
                                          const std::optional<SubFormField>& subform, const std::string& entryId,
                                          const std::optional<std::string>& /*subFieldLinkName*/) {
  if (!subform) return;
  const auto row = subform->getEntryIndices().find(entryId);
  // The index is checked while still signed, since the cast to size_t below would turn -1 into a
  // huge index.
  if (row == subform->getEntryIndices().end() || row->second < 0 ||
      row->second >= static_cast<std::int64_t>(subform->getEntries().size())) {
    return;
  }
  const SubFormEntry& entry = subform->getEntries()[static_cast<std::size_t>(row->second)];
  const std::string& subformName = subform->fieldBase.linkName;
  const auto mapping = configuration.paramMappingDict;
  for (const auto& [source, receivers] : mapping) {
    // The column may be named by a subform path or a bare field path. The entry id inside a
    // subform path is not consulted; entryId alone picks the row.
    const std::string& column =
        source.kind() == FieldAccessPath::Case::subFormField ? source.fieldLinkName() : source.linkName();
    // The column's template decides whether the source is a lookup; the row's cell supplies just
    // the value.
    const Field* templateField = nullptr;
    for (const Field& candidate : subform->fields) {
      if (candidate->fieldBase.linkName == column) {
        templateField = &candidate;
        break;
      }
    }
    if (templateField == nullptr) continue;
    auto cell = entry.entry.end();
    if (source.kind() == FieldAccessPath::Case::compositeField &&
        templateField->typeCast<CompositeFieldProtocol>() != nullptr) {
      cell = entry.entry.find(
          FieldAccessPath::subFormCompositeField(column, subformName, entryId, source.subFieldLinkName()));
    }
    // Also reached when a composite part has no cell of its own; the whole composite's cell is
    // then used.
    if (cell == entry.entry.end()) cell = entry.entry.find(FieldAccessPath::subFormField(subformName, entryId, column));
    if (cell == entry.entry.end()) continue;
    storeForReceivers(configuration, receivers, *templateField, getValue(cell->second));
  }
}

}  // namespace omcore
