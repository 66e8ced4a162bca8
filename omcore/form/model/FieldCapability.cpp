/*
 * Decides from a field's kind and flags whether it can be a report column and whether it works
 * offline. The offline check tests the flags first, then the kind, and for a subform calls itself
 * on the row template's fields, handing the password setting down.
 */
#include "omcore/form/model/FieldCapability.h"

#include <algorithm>

#include "omcore/form/model/SubFormField.h"

namespace omcore {

bool isDisplayableOnReport(const FieldProtocol& field) noexcept {
  switch (field.fieldType()) {
    case FieldType::autoNumber:
    case FieldType::notes:
    case FieldType::section:
    case FieldType::password:
      return false;
    default:
      return true;
  }
}

bool isDisplayableOnReport(const Field& field) noexcept { return isDisplayableOnReport(*field); }

bool isOfflineCapable(const FieldProtocol& field, bool passwordsSealed) {
  if (field.onUserInputExists() || field.formulaExists()) return false;
  if (field.isConnectedToQuva()) return false;
  switch (field.fieldType()) {
    case FieldType::crm:
    case FieldType::usersSingleSelect:
    case FieldType::integration:
    case FieldType::usersMultiSelect:
    case FieldType::ar:
      return false;
    // A stored entry keeps a password only sealed, with the host's key.
    case FieldType::password:
      return passwordsSealed;
    case FieldType::subForm: {
      // A field may report the subform kind without being that struct; its rows cannot be examined
      // then, so the answer is no.
      const auto* subForm = dynamic_cast<const SubFormField*>(&field);
      if (subForm == nullptr) return false;
      if (subForm->onAddRowExists() || subForm->onDeleteRowExists()) return false;
      // The rows of a subform inside a row have no table to be stored in.
      return std::all_of(subForm->fields.begin(), subForm->fields.end(), [passwordsSealed](const Field& templateField) {
        // Nesting is refused before the recursive call, because that call would accept an inner
        // subform that is empty or holds only capable fields.
        return templateField->fieldType() != FieldType::subForm && isOfflineCapable(templateField, passwordsSealed);
      });
    }
    default:
      return true;
  }
}

bool isOfflineCapable(const Field& field, bool passwordsSealed) { return isOfflineCapable(*field, passwordsSealed); }

}  // namespace omcore
