#pragma once

#include <optional>
#include <string>
#include <vector>

#include "omcore/form/Field.h"
#include "omcore/form/FieldAccessPath.h"
#include "omcore/form/Form.h"
#include "omcore/form/FormAccessType.h"
#include "omcore/form/RuleContainer.h"
#include "omcore/platform/Export.h"
#include "omcore/rules/Rule.h"
#include "omcore/rules/RuleConditionPredicate.h"
#include "omcore/rules/WorkFlowChangeSet.h"

// Running a form's client-side rules on the device: one task on one field, the settling of a
// run's tasks, the driver of one field's rules with its bounded re-runs, and the two entries
// (every rule of a form on open; the rules that depend on one changed field).

namespace omcore {

/// What one task did to the field a path names: the field with the task applied (nothing when the
/// path names no field) and whether the task changed it.
struct OMCORE_API RuleTaskResult {
  std::optional<Field> field;
  bool didChange = false;
};

/// What a rule run reads beside the form's fields: the form's rules (keyed by the path of the
/// field whose change makes them run), its access type, whether the signed-in user is a shared
/// user, its date pattern, and the device's clock, zone, locale and user ids.
struct OMCORE_API RuleRunContext {
  FormRules rules;
  FormAccessType formType = FormAccessType::unknownForm;
  bool isSharedUser = false;
  /// The form's date pattern; empty reads dates as "dd-MMM-yyyy".
  std::string dateFormat;
  RuleEvaluationEnvironment environment;
};

/// The operations a host calls to run rules. Never instantiated.
struct OMCORE_API WorkFlowController {
  WorkFlowController() = delete;
  /// Runs the rules of every field that has rules against `form` and applies all their tasks; the
  /// form a form service hands back after opening it for adding or editing.
  static WorkFlowChangeSet executeFieldActions(const Form& form, bool isInitialExecution,
                                               const RuleRunContext& context);
  /// Runs the rules that depend on the main-form field `linkName` against `form`.
  static WorkFlowChangeSet executeFieldActionsWithCondition(const std::string& linkName, const Form& form,
                                                            const RuleRunContext& context);
  /// The field, unchanged (kept for hosts that call it).
  static Field executeFieldAction(FieldTaskType task, const Field& on);
};

}  // namespace omcore
