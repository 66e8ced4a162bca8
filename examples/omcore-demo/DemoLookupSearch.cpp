// `lookup-search W APP FORM FIELD TEXT`: opens the form to add a record, whose on-load script keeps
// the rows of the values it selects in an advanced-lookup field on the device; asks the platform
// for the field's display columns; searches the kept rows on the device for TEXT in the first
// column (the form façade's local search, under the opened form's identifier) and prints each
// match as its display line; then drops the rows as the form screen does when it closes.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "examples/omcore-demo/DemoCommands.h"
#include "examples/omcore-demo/DemoSession.h"
#include "omcore/app/FormInfo.h"
#include "omcore/facade/OMFormAPIService.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/request/IntegrationSearchCriteria.h"
#include "omcore/reference/Choice.h"
#include "omcore/report/model/SearchOperator.h"

namespace omcore::demo {

int runLookupSearch(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const std::string name = options.appWorkspace + "/" + options.appLinkName + "/" + options.formLinkName;
  const std::string& link = options.fieldLinkName;
  const std::string text = options.choiceSearch.value_or("");
  const FormInfo info(options.formLinkName, options.formLinkName, options.appLinkName, options.appWorkspace,
                      std::nullopt, options.environmentInfo());
  auto opened = session.await<WorkFlowChangeSet>(
      [&](ResultCompletion<WorkFlowChangeSet> done) { OMFormAPIService::fetch(info, std::move(done)); });
  if (const auto& error = opened.error()) return output.error("lookup-search " + name, *error);
  const Form& form = opened.value().alteredForm;

  const auto field = form.getField(link);
  const auto* choiceField = field ? field->typeCast<ChoiceFieldProtocol>() : nullptr;
  if (choiceField == nullptr || !choiceField->enableAdvancedLookupSearch) {
    return output.fail(exitUnexpectedAnswer, "lookup-search: " + name + " has no advanced-lookup field " + link);
  }
  const FieldAccessPath path = FieldAccessPath::field(link);
  auto columns = session.await<std::vector<AdvancedLookupDisplayField>>(
      [&](ResultCompletion<std::vector<AdvancedLookupDisplayField>> done) {
        OMFormAPIService::fetchAdvancedLookupDisplayFields(path, form, std::move(done));
      });
  if (const auto& error = columns.error()) return output.error("lookup-search " + name + " " + link + " columns", *error);
  if (columns.value().empty()) {
    return output.fail(exitUnexpectedAnswer, "lookup-search: " + link + " of " + name + " has no display columns");
  }

  IntegrationSearchCriteria criterion(columns.value().front().fieldLinkName, text);
  criterion.searchFilter = rawValue(FormSearchOperator::contains);
  auto found = session.await<std::vector<Choice>>([&](ResultCompletion<std::vector<Choice>> done) {
    OMFormAPIService::localSearchChoice(FormComponent(form), path, {criterion}, columns.value(), form.getUniqueID(),
                                        std::move(done));
  });
  if (const auto& error = found.error()) return output.error("lookup-search " + name + " " + link, *error);
  auto dropped = session.await<bool>([&](ResultCompletion<bool> done) {
    OMFormAPIService::deleteAdvancedLookupLocalSearchDB(path, form, std::move(done));
  });
  if (const auto& error = dropped.error()) return output.error("lookup-search " + name + " " + link + " drop", *error);

  if (output.isJSON()) {
    JSON list = JSON::array();
    for (const Choice& choice : found.value()) list.push_back(JSON{{"key", choice.key}, {"value", choice.value}});
    output.value(JSON{{"field", link}, {"search", text}, {"column", criterion.labelName}, {"choices", std::move(list)},
                      {"dropped", dropped.value()}});
    return exitSuccess;
  }
  output.heading("Rows kept for " + link + " in " + name + " whose " + criterion.labelName + " contains \"" + text +
                 "\"");
  for (const Choice& choice : found.value()) output.line("  " + choice.key + ": " + choice.value);
  output.line(std::to_string(found.value().size()) + " found; the kept rows are dropped");
  return exitSuccess;
}

}  // namespace omcore::demo
