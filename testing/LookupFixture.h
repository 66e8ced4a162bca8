#pragma once

// The form the lookup tests share ("acme" / "crm" / "Deal"): Country (drop-down, "IN" selected),
// City (a dynamic lookup drop-down filtered by Country, "BLR" selected), Tags (a lookup checkbox
// filtered by Country, "t1" selected), Owner (a CRM contact with record "C1"), Manager (a CRM
// users field with a record), items (subform with the columns category (drop-down), product (a
// dynamic lookup drop-down filtered by category), parts (a multi-select filtered by category);
// rows r1, r2, r3 holding "c1", "p1" and ["x"]), and Notes (single line).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/FieldValue.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "testing/WorkFlowFixture.h"

namespace omcore::testing {

inline Field lookupDropdown(std::string linkName, std::vector<std::string> filters, std::optional<std::string> selected) {
  Field field = workFlowDropdown(std::move(linkName), {"a", "b"}, std::move(selected), true);
  auto* choice = field.edit<DropdownField>();
  choice->isDynamicLookup = !filters.empty();
  choice->filterFields = std::move(filters);
  return field;
}

inline Field lookupCRMField(std::string linkName, ModuleType module, std::string recordID, std::int64_t compId) {
  FieldBase base = workFlowBase(FieldType::crm, std::move(linkName));
  base.formCompId = compId;
  CRMField field(base);
  field.moduleType = module;
  CRMFieldValue selected;
  selected.id = std::move(recordID);
  selected.value = "stored";
  field.selectedValue = std::move(selected);
  return field;
}

inline SubFormField lookupItems() {
  Field category = workFlowDropdown("category", {"c1", "c2"});
  Field product = lookupDropdown("product", {"category"}, std::nullopt);
  MultiselectField parts(workFlowBase(FieldType::multiselect, "parts"));
  parts.isLookupField = true;
  parts.filterFields = {"category"};
  SubFormField items(workFlowBase(FieldType::subForm, "items"), {category, product, Field(std::move(parts))}, false,
                     false, false, 0, "", "", 0, true, true, {}, SubformViewType::Grid, false);
  for (const char* id : {"r1", "r2", "r3"}) {
    SubFormEntry row;
    row.entryType = SubFormEntryType::update;
    row.entryId = id;
    row.entry[FieldAccessPath::subFormField("items", id, "category")] =
        FieldValue(SingleSelectChoiceFieldValue(workFlowChoices({"c1", "c2"}), workFlowChoice("c1")));
    row.entry[FieldAccessPath::subFormField("items", id, "product")] =
        FieldValue(SingleSelectChoiceFieldValue(workFlowChoices({"p1", "p2"}), workFlowChoice("p1")));
    row.entry[FieldAccessPath::subFormField("items", id, "parts")] = FieldValue(
        MultiSelectChoiceFieldValue(workFlowChoices({"x", "y"}), workFlowChoices({"x"}), {}, false));
    items.appendEntry(std::move(row));
  }
  return items;
}

inline Form lookupForm(FormAccessType type = FormAccessType::liveForm) {
  std::vector<Field> fields{workFlowDropdown("Country", {"IN", "US"}, "IN"),
                            lookupDropdown("City", {"Country"}, "BLR"),
                            workFlowCheckbox("Tags", {"t1", "t2"}, {"t1"}, true),
                            lookupCRMField("Owner", ModuleType::contacts, "C1", 71),
                            lookupCRMField("Manager", ModuleType::users, "U1", 72),
                            Field(lookupItems()),
                            workFlowText("Notes", "n")};
  {
    auto* tags = fields[2].edit<CheckboxField>();
    tags->filterFields = {"Country"};
  }
  Form form("acme", "crm", "Deal", std::move(fields));
  form.formType = type;
  return form;
}

}  // namespace omcore::testing
