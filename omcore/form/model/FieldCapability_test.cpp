/*
 * Checks the report and offline rules against fields of many kinds. The report test puts each kind
 * into the same struct, so that only the kind can change the answer. The offline test is a table:
 * each row holds a field and its expected answers with and without sealed passwords, and the loop
 * asks both overloads for both. Small helpers build the bases and subforms so that a row shows
 * only what sets it apart.
 */
#include "omcore/form/model/FieldCapability.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"

namespace omcore {
namespace {

// Naming the link name keeps the base from generating one, so the test fields do not depend on the
// clock or the random source.
FieldBase capabilityBase(FieldType type, const std::string& linkName) {
  return FieldBase{.fieldType = type, .linkName = linkName};
}

// Without the two flags the subform has no row scripts, so a row of the table switches on just the
// script it tests.
SubFormField capabilitySubForm(std::vector<Field> templateFields, bool onAdd = false, bool onDelete = false) {
  return SubFormField(capabilityBase(FieldType::subForm, "lines"), std::move(templateFields), onAdd, onDelete, false, 0,
                      "", "", 0, true, true, {}, SubformViewType::Grid, false);
}

TEST(FieldCapability, EveryKindButFourIsDisplayableOnAReport) {
  // The loop reaches every kind only while unknown has the highest raw value; a kind numbered
  // above it would not be tested.
  for (int raw = 0; raw <= static_cast<int>(FieldType::unknown); ++raw) {
    const auto type = static_cast<FieldType>(raw);
    SCOPED_TRACE(raw);
    const bool hidden = type == FieldType::autoNumber || type == FieldType::notes || type == FieldType::section ||
                        type == FieldType::password;
    // The kind decides, not the struct or any flag.
    SingleLineField field(FieldBase{.isHidden = true, .fieldType = type, .linkName = "f", .formulaExists = true});
    EXPECT_EQ(isDisplayableOnReport(Field(field)), !hidden);
    EXPECT_EQ(isDisplayableOnReport(static_cast<const FieldProtocol&>(field)), !hidden);
  }
}

TEST(FieldCapability, OfflineCapabilityFollowsTheFirstRuleThatApplies) {
  // The base is taken by value, so changing it leaves the shared single-line base as it was for
  // the other rows.
  const auto with = [](FieldBase base, const std::function<void(FieldBase&)>& change) {
    change(base);
    return base;
  };
  const FieldBase single = capabilityBase(FieldType::singleLine, "s");
  // The first flag is the answer while passwords are not sealed; the second marks the rows that
  // sealing turns from false to true.
  struct OfflineCase {
    const char* name;
    Field field;
    bool offline;
    // Offline capable once passwords can be sealed (a key is configured).
    bool whenSealed = false;
  };
  // Several rows tell apart rules that would otherwise hide each other. A password with an input
  // script stays false even when sealed, since flags are tested before the kind. The plain subform
  // inside a subform would pass alone, so only the nesting rule can refuse it. With a password and
  // a CRM field together, sealing lets the password through and the CRM field still stops the
  // walk. The last row has the subform kind in a single-line struct, so the cast to the subform
  // type fails.
  const std::vector<OfflineCase> cases{
      {"plain single line", SingleLineField(single), true},
      {"password", SingleLineField(capabilityBase(FieldType::password, "p")), false, true},
      {"password with an input script",
       SingleLineField(with(capabilityBase(FieldType::password, "p"), [](FieldBase& b) { b.onUserInputExists = true; })),
       false},
      {"with a formula", SingleLineField(with(single, [](FieldBase& b) { b.formulaExists = true; })), false},
      {"with an input script", SingleLineField(with(single, [](FieldBase& b) { b.onUserInputExists = true; })),
       false},
      {"feeding an AI field", SingleLineField(with(single, [](FieldBase& b) { b.isConnectedToQuva = true; })), false},
      {"crm", CRMField(capabilityBase(FieldType::crm, "c")), false},
      {"users single select", UserSingleSelectField(capabilityBase(FieldType::usersSingleSelect, "u")), false},
      {"users multi select", UserMultiSelectField(capabilityBase(FieldType::usersMultiSelect, "m")), false},
      {"integration", IntegrationField(capabilityBase(FieldType::integration, "i")), false},
      {"ar", ARField(capabilityBase(FieldType::ar, "a")), false},
      {"dropdown", DropdownField(capabilityBase(FieldType::dropdown, "d")), true},
      {"ai field", QuvaField(capabilityBase(FieldType::quva, "q")), true},
      {"ai field with a formula",
       QuvaField(with(capabilityBase(FieldType::quva, "q"), [](FieldBase& b) { b.formulaExists = true; })), false},
      {"ai field feeding another",
       QuvaField(with(capabilityBase(FieldType::quva, "q"), [](FieldBase& b) { b.isConnectedToQuva = true; })), false},
      {"unknown kind", SingleLineField(capabilityBase(FieldType::unknown, "x")), true},
      {"empty subform", capabilitySubForm({}), true},
      {"subform of offline fields", capabilitySubForm({SingleLineField(single), DropdownField(capabilityBase(FieldType::dropdown, "d"))}),
       true},
      {"subform with a row-add script", capabilitySubForm({}, true, false), false},
      {"subform with a row-delete script", capabilitySubForm({}, false, true), false},
      {"subform holding a field with an input script",
       capabilitySubForm(
           {SingleLineField(single), SingleLineField(with(single, [](FieldBase& b) { b.onUserInputExists = true; }))}),
       false},
      {"subform holding a crm field", capabilitySubForm({CRMField(capabilityBase(FieldType::crm, "c"))}), false},
      {"subform holding a subform with a script", capabilitySubForm({capabilitySubForm({}, true)}), false},
      {"subform holding a subform", capabilitySubForm({SingleLineField(single), capabilitySubForm({})}), false},
      {"subform holding a password", capabilitySubForm({SingleLineField(capabilityBase(FieldType::password, "p"))}),
       false, true},
      {"subform holding a password and a crm field",
       capabilitySubForm({SingleLineField(capabilityBase(FieldType::password, "p")),
                          CRMField(capabilityBase(FieldType::crm, "c"))}),
       false},
      {"subform with a formula", SubFormField(with(capabilityBase(FieldType::subForm, "f"),
                                                   [](FieldBase& b) { b.formulaExists = true; })),
       false},
      {"subform kind in another struct", SingleLineField(capabilityBase(FieldType::subForm, "x")), false},
  };
  for (const OfflineCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isOfflineCapable(c.field), c.offline);
    // Dereferencing the field picks the overload that takes the protocol, which must agree with
    // the one above.
    EXPECT_EQ(isOfflineCapable(*c.field), c.offline);
    // Sealing can only add capability: a password gives false or true, so true; a CRM field gives
    // false or false; a dropdown stays true.
    EXPECT_EQ(isOfflineCapable(c.field, true), c.offline || c.whenSealed);
    EXPECT_EQ(isOfflineCapable(*c.field, true), c.offline || c.whenSealed);
  }
  // Sealing matters to offline use alone; a password is still no report column.
  EXPECT_FALSE(isDisplayableOnReport(Field(SingleLineField(capabilityBase(FieldType::password, "p")))));
}

}  // namespace
}  // namespace omcore
