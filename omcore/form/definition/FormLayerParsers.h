#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "omcore/core/JSONDictionary.h"
#include "omcore/form/model/CriteriaCondition.h"
#include "omcore/form/model/RuleContainer.h"
#include "omcore/platform/Export.h"

namespace omcore {

class Form;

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

  CriteriaParserFunction criteriaParser;
  RuleParserFunction ruleParser;
};

/// Replaces the installed readers; safe from any thread.
OMCORE_API void installFormLayerParsers(FormLayerParsers parsers);
/// A copy of the installed readers (empty functions before any installation).
OMCORE_API FormLayerParsers installedFormLayerParsers();

}  // namespace omcore
