#pragma once

#include <optional>
#include <string>
#include <vector>

#include "omcore/form/model/Button.h"
#include "omcore/form/model/Field.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/RuleContainer.h"
#include "omcore/platform/Export.h"
#include "omcore/rules/Rule.h"
#include "omcore/rules/RuleConditionPredicate.h"
#include "omcore/rules/WorkFlowChangeSet.h"

// Running a form's client-side rules on the device: one task on one field, the settling of a
// run's tasks, the driver of one field's rules with its bounded re-runs, and the two entries
// (every rule of a form on open; the rules that depend on one changed field).

namespace omcore {

/// What one task did to its target: the field the path names with the task applied (nothing when
/// the path names no field), or, when a plain field path names no field but a button of the form,
/// that button with the task applied; and whether the task changed it. At most one of `field` and
/// `button` is present.
struct OMCORE_API RuleTaskResult {
  std::optional<Field> field;
  std::optional<Button> button;
  bool didChange = false;
};

/// The operations a host calls to run rules. Never instantiated. Each reads what it needs of the
/// form it is given: its rules (keyed by the path of the field whose change makes them run), its
/// access type, whether the signed-in user is a shared user, and its date pattern. Conditions read
/// the device's clock, zone, locale and the configured host's user ids
/// (`RuleEvaluationEnvironment::current()`, taken once per call), unless the caller passes an
/// environment of its own.
struct OMCORE_API WorkFlowController {
  WorkFlowController() = delete;
  /// Runs the rules of every field that has rules against `form` and applies all their tasks; the
  /// form a form service hands back after opening it for adding or editing.
  static WorkFlowChangeSet executeFieldActions(const Form& form, bool isInitialExecution);
  static WorkFlowChangeSet executeFieldActions(const Form& form, bool isInitialExecution,
                                               const RuleEvaluationEnvironment& environment);
  /// Runs the rules that depend on the main-form field `linkName` against `form`. A name that is
  /// no main-form field (a sub-field, a subform's column, a button, nothing) runs nothing: the
  /// result has no entries and the form as given.
  static WorkFlowChangeSet executeFieldActionsWithCondition(const std::string& linkName, const Form& form);
  static WorkFlowChangeSet executeFieldActionsWithCondition(const std::string& linkName, const Form& form,
                                                            const RuleEvaluationEnvironment& environment);
  /// The field, unchanged (kept for hosts that call it).
  static Field executeFieldAction(FieldTaskType task, const Field& on);
};

}  // namespace omcore
