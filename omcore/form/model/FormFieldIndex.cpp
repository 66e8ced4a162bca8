/*
 * Turns the flat list of a form's fields into an index for its AI fields: what each one is
 * computed from, which connected image or upload fields feed recognition, and the field list with
 * the recognised AI fields converted. The phases depend on their order. The first fills the
 * dependency map and gathers the inputs, the second reduces those inputs to a set of names, and
 * the third converts a field only if its name is in that set and its path is still in the map,
 * then removes the path.
 */
#include "omcore/form/internal/FormFieldIndex.h"

#include <set>
#include <utility>

#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/SubFormField.h"

namespace omcore::detail {
namespace {

// Phase 1 writes subform keys with this helper and phase 3 looks them up and erases them with it,
// so both must go on building the path in the same way.
FieldAccessPath fieldIndexSubFormPath(const std::string& subForm, const std::string& field) {
  return FieldAccessPath::subFormField(subForm, "", field);
}

// A null `subForm` means a top-level field. Inside a subform the names are taken as siblings:
// "guess" in "Items" depending on "c" gives the path of "c" in "Items", even if the form also has
// a top-level "c". A field without dependencies gives an empty list but still gets its entry.
std::vector<FieldAccessPath> fieldIndexDependencyPaths(const QuvaField& field, const std::string* subForm) {
  std::vector<FieldAccessPath> paths;
  paths.reserve(field.dependentFields.size());
  for (const std::string& name : field.dependentFields) {
    paths.push_back(subForm != nullptr ? fieldIndexSubFormPath(*subForm, name) : FieldAccessPath::field(name));
  }
  return paths;
}

// `subForm` is empty for a top-level input. Otherwise it holds the enclosing subform, which phase
// 2 needs to qualify the recognised names.
struct FieldIndexAIInput {
  FieldAccessPath path;
  Field field;
  std::optional<Field> subForm;
};

}  // namespace

FormFieldIndex buildFormFieldIndex(std::vector<Field> fields, const std::string& dateFormat,
                                   const std::string& timeZone, bool is24HourFormat) {
  FormFieldIndex result;
  std::vector<FieldIndexAIInput> inputs;

  // Phase 1: the AI fields' dependencies and the AI input fields.
  for (const Field& field : fields) {
    if (field->fieldType() == FieldType::quva) {
      if (const auto* quva = field.typeCast<QuvaField>()) {
        result.quvaFieldDictionary[FieldAccessPath::field(field->linkName())] = fieldIndexDependencyPaths(*quva, nullptr);
        continue;
      }
    }
    if (field->fieldType() == FieldType::subForm) {
      if (const auto* subForm = field.typeCast<SubFormField>()) {
        const std::string& subFormName = field->linkName();
        for (const Field& template_ : subForm->fields) {
          if (template_->fieldType() != FieldType::quva) continue;
          if (const auto* quva = template_.typeCast<QuvaField>()) {
            result.quvaFieldDictionary[fieldIndexSubFormPath(subFormName, template_->linkName())] =
                fieldIndexDependencyPaths(*quva, &subFormName);
          }
        }
        for (const Field& template_ : subForm->fields) {
          const FieldType type = template_->fieldType();
          if (type != FieldType::image && type != FieldType::fileUpload) continue;
          // Both conditions are needed: a field that can feed recognition counts only when it is
          // also connected.
          if (template_.typeCast<QuvaInputable>() == nullptr || !template_->isConnectedToQuva()) continue;
          inputs.push_back({fieldIndexSubFormPath(subFormName, template_->linkName()), template_, field});
        }
        continue;
      }
    }
    if (field.typeCast<QuvaInputable>() != nullptr && field->isConnectedToQuva()) {
      inputs.push_back({FieldAccessPath::field(field->linkName()), field, std::nullopt});
    }
  }

  // Phase 2: the AI input fields' descriptions and the names their models fill.
  result.customQuvaInformationDict.emplace();
  std::set<std::string> ocrNames;
  for (const FieldIndexAIInput& input : inputs) {
    // With a subform passed in, the names come back qualified, so "y" in "Items" is collected as
    // "Items.y". Phase 3 relies on that form.
    auto info = CustomisedQUVAInfo::make(input.field, input.subForm ? input.subForm->typeCast<SubFormField>() : nullptr);
    if (!info) continue;
    // The names are copied out before `info` is moved into the map; the other way round they would
    // be read from a moved-from object.
    ocrNames.insert(info->ocrFields.begin(), info->ocrFields.end());
    (*result.customQuvaInformationDict)[input.path] = std::move(*info);
  }

  // Phase 3: the AI fields filled by text recognition become custom fields, shown read-only and no
  // longer computed from other fields.
  if (!ocrNames.empty()) {
    const DateFormatInfo dates{dateFormat, timeZone, is24HourFormat};
    for (Field& field : fields) {
      if (field.typeCast<QuvaField>() != nullptr) {
        const FieldAccessPath path = FieldAccessPath::field(field->linkName());
        // Once a field is converted its entry is gone, so a second top-level field of the same
        // link name is left as it is.
        if (ocrNames.count(field->linkName()) == 0 || result.quvaFieldDictionary.count(path) == 0) continue;
        auto* quva = field.edit<QuvaField>();
        quva->isCustomQuvaField = true;
        quva->fieldBase.isDisabled = true;
        quva->createCustomQuvaField();
        quva->dateFormatInfo = dates;
        result.quvaFieldDictionary.erase(path);
        continue;
      }
      const auto* subForm = field.typeCast<SubFormField>();
      if (subForm == nullptr) continue;
      const std::string subFormName = field->linkName();
      // Changes go into a copy because the loop is still reading `subForm->fields`; the copy is
      // put back after the loop, and only if something changed.
      std::vector<Field> templates = subForm->fields;
      bool changed = false;
      for (const Field& template_ : subForm->fields) {
        if (template_->fieldType() != FieldType::quva || template_.typeCast<QuvaField>() == nullptr) continue;
        const FieldAccessPath path = fieldIndexSubFormPath(subFormName, template_->linkName());
        // A bare "number" names the top-level field; the one in "Items" is meant only by
        // "Items.number".
        if (ocrNames.count(subFormName + "." + template_->linkName()) == 0 ||
            result.quvaFieldDictionary.count(path) == 0) {
          continue;
        }
        for (Field& slot : templates) {
          if (slot->linkName() != template_->linkName()) continue;
          // The first template field of that name takes the custom field's place.
          Field custom = template_;
          auto* quva = custom.edit<QuvaField>();
          quva->isCustomQuvaField = true;
          // Unlike at top level, a template that already holds a value stays enabled; only an
          // empty one is disabled.
          quva->fieldBase.isDisabled = quva->fieldValue.value().empty();
          quva->createCustomQuvaField();
          quva->dateFormatInfo = dates;
          slot = std::move(custom);
          changed = true;
          break;
        }
        result.quvaFieldDictionary.erase(path);
      }
      if (changed) field.edit<SubFormField>()->fields = std::move(templates);
    }
  }

  // Moved last, since all the phases read or edit `fields`; order and number of the fields are
  // those passed in.
  result.fields = std::move(fields);
  return result;
}

}  // namespace omcore::detail
