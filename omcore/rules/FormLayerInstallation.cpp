#include "omcore/rules/FormLayerInstallation.h"

#include <map>
#include <memory>
#include <string>

#include "omcore/form/FormLayerParsers.h"
#include "omcore/rules/CriteriaParser.h"

namespace omcore {

void installRulesIntoFormLayer() {
  FormLayerParsers parsers = installedFormLayerParsers();
  parsers.criteriaParser = [](const std::string& criteria,
                              const std::map<std::string, CriteriaDetails, std::less<>>& fieldDetails) {
    return parseCriteria(criteria, fieldDetails);
  };
  installFormLayerParsers(std::move(parsers));
}

}  // namespace omcore
