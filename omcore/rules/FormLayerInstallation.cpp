/*
 * Plugs the rules layer's criteria and rule parsers into the form readers as callbacks.
 */
#include "omcore/rules/FormLayerInstallation.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "omcore/form/definition/FormLayerParsers.h"
#include "omcore/rules/CriteriaParser.h"
#include "omcore/rules/RuleParser.h"

namespace omcore {

void installRulesIntoFormLayer() {
  // Starting from the installed set keeps its other members; a fresh value would drop them when it
  // is installed below.
  FormLayerParsers parsers = installedFormLayerParsers();
  parsers.criteriaParser = [](const std::string& criteria,
                              const std::map<std::string, CriteriaDetails, std::less<>>& fieldDetails) {
    return parseCriteria(criteria, fieldDetails);
  };
  parsers.ruleParser = [](const std::vector<JSONDictionary>& ruleEntries, const Form& form) {
    return parseFormRules(ruleEntries, form);
  };
  installFormLayerParsers(std::move(parsers));
}

}  // namespace omcore
