#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/form/model/CriteriaCondition.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/form/model/LookUpAPIConfiguration.h"
#include "omcore/form/model/RuleContainer.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

class Form;

/// One formula request of the initial formula pass: the main form's (no `subFormFieldName`) or one
/// subform's, with the form to send (for a subform, a copy holding at least one row).
struct OMCORE_API InitialFormulaRequest {
  std::shared_ptr<const Form> form;
  std::shared_ptr<const ComponentProtocol> component;
  std::optional<std::string> subFormFieldName;
  std::string executingFieldName;
  /// The row of a subform request.
  std::string entryId;
  FormAccessType formAccessType = FormAccessType::unknownForm;
  std::string recordLinkID;
  std::string reportLinkName;
  std::optional<LookUpAPIConfiguration> lookupAssistant;
};

/// The languages a form definition carries that are read above the form layer: lookup criteria and
/// client-side rules. The layer that reads them installs its readers here once (`Mintara::configure`
/// does it for the library), and the form readers take them from here. Without them, choice fields
/// keep their criteria text and have no condition.
struct OMCORE_API FormLayerParsers {
  /// Parses a lookup's criteria text into a condition tree, given the kinds of the fields it
  /// names; throws `Error` for a text that does not parse.
  using CriteriaParserFunction = std::function<std::shared_ptr<const LogicalCondition>(
      const std::string& criteria, const std::map<std::string, CriteriaDetails, std::less<>>& fieldDetails)>;
  /// Parses a form meta's "rules" entries against the form's fields (the form as read so far) and
  /// enters each rule under the fields whose change makes it run; throws `Error` for a rule list
  /// that does not read.
  using RuleParserFunction =
      std::function<FormRules(const std::vector<JSONDictionary>& ruleEntries, const Form& form)>;

  /// Sends one initial formula request (a script service of the workflow layer) and answers how its
  /// change set carries into a form: the reader folds the answers into the form in request order.
  using FormulaRunFunction =
      std::function<Promise<std::function<Form(const Form&)>>(const InitialFormulaRequest& request)>;

  CriteriaParserFunction criteriaParser;
  RuleParserFunction ruleParser;
  /// Without one, the initial formula pass delivers the form as read.
  FormulaRunFunction formulaRun;
};

/// Replaces the installed readers; safe from any thread.
OMCORE_API void installFormLayerParsers(FormLayerParsers parsers);
/// A copy of the installed readers (empty functions before any installation).
OMCORE_API FormLayerParsers installedFormLayerParsers();

}  // namespace omcore
