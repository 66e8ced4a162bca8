/*
 * Fetches the definition of the form a lookup refers to, parses it as a lookup form and opens it.
 * The constructor fixes the request from the lookup context, adding the values the opening form
 * passes in the query. Execution is a chain of fetch, parse on the definition queue and open on
 * the default queue, each step starting only when the one before has succeeded. The context
 * travels along the whole chain, because the parser and the open flow both need it.
 */
#include "omcore/lookup/LookupAPIServiceV2.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "omcore/core/URLPathConstants.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/form/request/LookupParameterBuilder.h"
#include "omcore/formservices/FormDefinitionReply.h"
#include "omcore/formservices/FormOpenFlow.h"
#include "omcore/formservices/internal/FormDefinitionRequest.h"
#include "omcore/formservices/internal/FormOpenURLQuery.h"
#include "omcore/platform/Diagnostics.h"

namespace omcore {
namespace {

/// The referenced form as the reader sees it: its workspace (the opening form's), app and link
/// name, no display name, no environment of its own.
class LookupFormComponent final : public ComponentProtocol {
 public:
  LookupFormComponent(std::string workSpaceName, std::string appLinkName, std::string linkName)
      : workSpaceName_(std::move(workSpaceName)), appLinkName_(std::move(appLinkName)), linkName_(std::move(linkName)) {}

  std::string workSpaceName() const override { return workSpaceName_; }
  std::string appLinkName() const override { return appLinkName_; }
  std::string linkName() const override { return linkName_; }
  std::optional<std::string> appDisplayname() const override { return std::nullopt; }
  std::string displayName() const override { return {}; }
  bool notificationEnabled() const override { return false; }
  ComponentType type() const override { return ComponentType::form; }
  std::optional<ComponentOpenUrlInfo> openUrlInfo() const override { return std::nullopt; }
  std::optional<EnvironmentInfo> environmentInfo() const override { return std::nullopt; }

 private:
  std::string workSpaceName_;
  std::string appLinkName_;
  std::string linkName_;
};

// The comma goes before each text but the first: {"s1", "s2"} gives "s1,s2", and a single text
// stays as it is.
std::string joinedWithCommas(const std::vector<std::string>& texts) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined += ',';
    joined += texts[i];
  }
  return joined;
}

Parameters lookupFormParameters(const LookUpAPIConfiguration& assistant) {
  // The false argument leaves the script-only items out of the lookup context.
  Parameters parameters = LookupParameterBuilder::getParameters(assistant, false);
  parameters.set(std::string(FormAPIParameterKeys::formAccessType), std::to_string(rawValue(assistant.formType)));
  parameters.set(std::string(FormAPIParameterKeys::idRequired), "true");
  // Without passed values the request carries just the context, the mode and the id flag.
  if (!assistant.lookupPassParamConfiguration) return parameters;
  // Pairs are gathered and sorted before they are set, so the order of the query depends on the
  // names and not on how the dictionary happens to iterate.
  std::vector<std::pair<std::string, std::string>> passed;
  for (const auto& [receiver, texts] : assistant.lookupPassParamConfiguration->getLookupParamValuesDict()) {
    const std::string& name = receiver.fieldLinkName();
    // Empty lists are skipped ahead of the name check, so they are left out without a warning.
    if (texts.empty()) continue;
    // A receiver named like one of the request's own parameters, or like an item of the lookup
    // context, would give the server a second value for it: the request's own is sent alone.
    if (detail::isFormRequestOwnParameter(name) || LookupParameterBuilder::isLookupContextParameter(name)) {
      // The message names the field but not its value, which keeps user data out of the
      // diagnostics.
      detail::warn("lookup", "the value passed to the field \"" + name +
                                 "\" of the form opened from a lookup is not sent: the request has a parameter "
                                 "of that name");
      continue;
    }
    passed.emplace_back(name, joinedWithCommas(texts));
  }
  std::sort(passed.begin(), passed.end());
  for (auto& [name, value] : passed) parameters.set(name, std::move(value));
  return parameters;
}

}  // namespace

// The path and parameters read assistant_ before it is moved into the member. This relies on
// customUrlRequest being declared first in the class; declaring assistant ahead of it would build
// the request from a moved-from object.
LookupAPIServiceV2::LookupAPIServiceV2(LookUpAPIConfiguration assistant_,
                                       std::weak_ptr<FormOnUserInputResponseProtocol> delegate_)
    : customUrlRequest(Request::WithPath{
          .path = URLPathConstants::formMeta(assistant_.formInfo.workSpaceName(), assistant_.referenceAppLinkName,
                                             assistant_.referenceFormLinkName),
          .parameters = lookupFormParameters(assistant_),
          .environmentInfo = assistant_.formInfo.environmentInfo(),
      }),
      assistant(std::move(assistant_)),
      delegate(std::move(delegate_)) {}

Promise<WorkFlowChangeSet> LookupAPIServiceV2::execute() const {
  // The steps below capture these copies rather than the service, so the service may be destroyed
  // while the request is still running. The screen stays a weak pointer, so a pending open does
  // not keep it alive.
  const LookUpAPIConfiguration context = assistant;
  const std::weak_ptr<FormOnUserInputResponseProtocol> screen = delegate;
  return detail::fetchFormDefinition(customUrlRequest)
      .then(detail::formDefinitionQueue(),
            [context](const Data& body) {
              const JSONDictionary meta = FormDefinitionReply::meta(FormDefinitionReply::object(body));
              // Pairs the opening form's workspace with the referenced app and form, the same
              // three names the request path uses. It has to live only until the parser returns.
              const LookupFormComponent component(context.formInfo.workSpaceName(), context.referenceAppLinkName,
                                                  context.referenceFormLinkName);
              return FormParser("", "", context)
                  .parseFormJSON(std::nullopt, meta, FormAccessType::lookupForm, component, std::nullopt, true);
            })
      .then(Promises::defaultQueue(), [context, screen](const Form& form) {
        // The open flow gets a component made from the parsed form, not the LookupFormComponent
        // used for parsing. Its result becomes the result of the whole chain.
        return FormOpenFlow::open(form, FormOnLoadContext{std::make_shared<FormComponent>(form),
                                                          FormAccessType::lookupForm, "", "", context, screen});
      });
}

}  // namespace omcore
