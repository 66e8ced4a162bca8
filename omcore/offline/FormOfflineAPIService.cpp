/*
 * Fetches one form's definition and carries it through a chain of promises to a stored, registered
 * offline form. execute() sends the request and splits on whether the reply holds a "meta" object:
 * without one, refused() turns the reply into an error; with one, the definition is parsed and
 * keepOffline() stores it, registers the component and starts the lookup download. The stages
 * capture a copy of the service, so the caller's object may be gone before the reply arrives.
 */
#include "omcore/offline/FormOfflineAPIService.h"

#include <string_view>
#include <utility>

#include "omcore/app/Component.h"
#include "omcore/app/FormInfo.h"
#include "omcore/app/OfflineComponentStore.h"
#include "omcore/core/MintaraError.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/formservices/AddFormMetaAPIService.h"
#include "omcore/formservices/FormDefinitionReply.h"
#include "omcore/offline/FormOfflineTable.h"
#include "omcore/platform/PercentEncoding.h"
#include "omcore/storage/DBManager.h"

namespace omcore {
namespace {

using KeptOffline = std::shared_ptr<OfflineFormService>;

// The platform's reasons for not delivering a form that also mean it cannot be kept offline.
constexpr std::int64_t kFormNotOfflineCode = 2899;
constexpr std::int64_t kFormClosedCode = 2942;

// Marks the component not offline-capable, then fails with `error` whatever the marking gave.
Promise<KeptOffline> markedNotOfflineCapable(const ComponentProtocol& component, const Error& error) {
  // recover() turns a failed marking into a success, so the step behind it runs either way and the
  // caller gets `error`, not the database's.
  return updateComponentAsNotOfflineCapable(DBManager::shared(), component)
      .recover([](const Error&) {})
      .then([error]() { return Promise<KeptOffline>::rejected(error); });
}

}  // namespace

FormOfflineAPIService::FormOfflineAPIService(std::shared_ptr<const ComponentProtocol> component_, bool isComponent_,
                                             std::optional<std::string> uiDetails_,
                                             std::shared_ptr<OfflineFormServiceProtocol> delegate_)
    : component(std::move(component_)),
      delegate(std::move(delegate_)),
      isComponent(isComponent_),
      uiDetails(std::move(uiDetails_)) {}

std::shared_ptr<const ComponentProtocol> FormOfflineAPIService::copyOf(const ComponentProtocol& component) {
  if (const auto* section = dynamic_cast<const Component*>(&component)) return std::make_shared<Component>(*section);
  auto info = std::make_shared<FormInfo>(component.linkName(), component.displayName(), component.appLinkName(),
                                         component.workSpaceName(), component.openUrlInfo(),
                                         component.environmentInfo());
  // The app's display name is not among the constructor's arguments; it is set while the pointer
  // is not yet const.
  info->setAppDisplayname(component.appDisplayname());
  return info;
}

Promise<KeptOffline> FormOfflineAPIService::execute() const {
  // Checked once here, because refused() and keepOffline() dereference the component without
  // asking.
  if (!component) return Promise<KeptOffline>::rejected(Error(CommonError::requestError(RequestError::invalidRequest)));
  const FormOfflineAPIService self = *this;
  return AddFormMetaAPIService(component, false, true)
      .executeData()
      .then(CustomQueue::dispatchQueue(), [self](const Data& body) {
        const JSONDictionary reply = FormDefinitionReply::object(body);
        const auto meta = reply.object("meta");
        // A reply with "meta" counts as a definition whatever "code" it also carries.
        if (!meta) return self.refused(reply);
        return FormParser()
            .parseFormJSON(std::nullopt, *meta, FormAccessType::liveForm, *self.component, FormParserQueryAdapter{},
                           true)
            .then([self, body](const Form& form) { return self.keepOffline(form, body); });
      });
}

Promise<KeptOffline> FormOfflineAPIService::refused(const JSONDictionary& reply) const {
  // A code written as text is no code here: the reply is unreadable, and nothing is marked.
  constexpr auto integerOnly = FormDefinitionReply::CodeForm::integerOnly;
  const Error error = FormDefinitionReply::replyError(reply, integerOnly);
  // A code without a message ends here: {"code":2899} alone marks nothing, although 2899 is one of
  // the marking codes.
  if (!reply.text("message")) return Promise<KeptOffline>::rejected(error);
  const auto code = FormDefinitionReply::code(reply, integerOnly);
  if (code == kFormNotOfflineCode || code == kFormClosedCode) return markedNotOfflineCapable(*component, error);
  return Promise<KeptOffline>::rejected(error);
}

Promise<KeptOffline> FormOfflineAPIService::keepOffline(const Form& form, const Data& reply) const {
  if (!form.isOfflineCapable()) {
    // Unlike markedNotOfflineCapable(), a failed marking is not swallowed here: its error replaces
    // notOfflineCapable.
    return updateComponentAsNotOfflineCapable(DBManager::shared(), *component).then([] {
      return Promise<KeptOffline>::rejected(Error(FormError::notOfflineCapable()));
    });
  }
  const std::string_view replyText(reinterpret_cast<const char*>(reply.data()), reply.size());
  // The registration takes text, so a reply that is not valid UTF-8 is registered as the empty
  // text, while the meta table still gets the raw bytes.
  const std::string metaJson = detail::isValidUTF8(replyText) ? std::string(replyText) : std::string();
  const FormOfflineAPIService self = *this;
  // Meta and tables commit first; when they fail, the registration step is skipped, so a
  // registered form has its tables.
  return FormOfflineTable(DBManager::shared())
      .saveFormMetaForOfflineReportingFailure(reply, form)
      .then([self, metaJson] {
        return addComponentForOffline(DBManager::shared(), *self.component, self.uiDetails.value_or(""), metaJson)
            .recover([](const Error&) {
              return Promise<void>::rejected(Error(FormError::offlineError("DB: Failed to add component")));
            });
      })
      .map([self, form] {
        auto service = std::make_shared<OfflineFormService>(form, self.delegate);
        service->getDynamicLookupFields();
        return service;
      });
}

}  // namespace omcore
