/*
 * Fetches the AR assets of a form's field. Each constructor turns the form, the field path and its
 * other arguments into one finished request, and execute() only hands that request on, so changes
 * to the form after construction do not reach it. Three services build theirs through
 * formARRequest, while the model service goes to the model's own file URL with a JSON description
 * of the field. Downloading and caching are left to the shared detail functions, which get the
 * request together with the sets, path or delegate they need.
 */
#include "omcore/media/ARFormAssetServices.h"

#include <utility>

#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/HostEnvironment.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/request/ParameterBuilder.h"
#include "omcore/lookup/internal/LookupRequest.h"
#include "omcore/media/internal/ARDownloads.h"

namespace omcore {

namespace {

using OwnItems = std::vector<std::pair<std::string_view, std::string>>;

// The request every form-path AR service sends: the form's context, then the service's own items.
Request formARRequest(const FieldAccessPath& path, const Form& form, const std::optional<std::string>& recordId,
                      const std::optional<std::string>& reportLinkName,
                      const std::optional<LookUpAPIConfiguration>& lookup, std::string_view tail, OwnItems own) {
  // The form's context is set first and the service's own items after it. The names are views and
  // need a string made for the call, while the values can be moved because the list was taken by
  // value.
  Parameters parameters = ParameterBuilder::constructFormMetaParams(form, lookup, reportLinkName, recordId);
  for (auto& [name, value] : own) parameters.set(std::string(name), std::move(value));
  return Request(Request::WithPathAndBody{
      .path = detail::lookupFieldPath(form.component(), path, tail),
      .parameters = std::move(parameters),
      .isLanguageRequired = false,
      .allowDeviceLocale = false,
  });
}

// Null means either that the path led to no field or that the field is of another kind, so callers
// need a single check.
const ARField* arFieldOf(const std::optional<Field>& field) { return field ? field->typeCast<ARField>() : nullptr; }

// "ar_set_ids" for an AR field, nothing for any other field.
OwnItems setIdsItem(const ARField* field) {
  // An empty list leaves the parameter out of the request altogether, which differs from sending
  // it with an empty value.
  if (!field) return {};
  return {{ARAPIParameterKeys::arSetIds, detail::arSetIdsText(field->arSetIds)}};
}

}  // namespace

// The request starts as a placeholder with a default path because its items depend on a field that
// is looked up in the body; the last statement replaces it.
ARSetAPIService::ARSetAPIService(const FieldAccessPath& for_, const Form& form,
                                 const std::optional<std::string>& recordLinkId,
                                 const std::optional<std::string>& reportLinkName,
                                 const std::optional<LookUpAPIConfiguration>& lookupAssistant)
    : customUrlRequest(Request(Request::WithPath{})) {
  // Kept in a named local because the pointer taken from it on the next line is used until the
  // request is built.
  const auto field = form.getField(for_);
  const ARField* ar = arFieldOf(field);
  if (ar) arSetIds = ar->arSetIds;
  customUrlRequest = formARRequest(for_, form, recordLinkId, reportLinkName, lookupAssistant, APIPathKeys::arSets,
                                   setIdsItem(ar));
}

Promise<ARSetAPIService::ResultType> ARSetAPIService::execute() const {
  // Tests the public member, not the request. The ids to be sent were fixed at construction, so
  // editing arSetIds afterwards changes only whether a request goes out, not its "ar_set_ids".
  if (arSetIds.empty()) return Promise<ResultType>::fulfilled(ResultType{});
  return detail::RequestService<ResultType>{
      .request = customUrlRequest,
      // Read as the page's sets are: an error page is told by its status, never read as sets.
      .reader = detail::ReplyReader<ResultType>::successful(
          detail::ReplyReader<ResultType>::jsonObject(&detail::arSetsFromReply)),
  }.execute();
}

ARMarkerDownloadAPIService::ARMarkerDownloadAPIService(const FieldAccessPath& for_, const Form& form,
                                                       const std::optional<std::string>& recordLinkId,
                                                       const std::optional<std::string>& reportLinkName,
                                                       const std::optional<LookUpAPIConfiguration>& lookupAssistant,
                                                       std::shared_ptr<ARCacherDelegate> cacherDelegate)
    : customUrlRequest(Request(Request::WithPath{})), cacherDelegate(cacherDelegate) {
  const auto field = form.getField(for_);
  const ARField* ar = arFieldOf(field);
  // The sets come from the field's library, while the ids in the request come from its arSetIds.
  // For a field that is not an AR field the list stays empty, and execute() then has no markers to
  // ask for.
  if (ar) sets = ar->arLibrary;
  customUrlRequest = formARRequest(for_, form, recordLinkId, reportLinkName, lookupAssistant,
                                   APIPathKeys::arMarkers, setIdsItem(ar));
}

Promise<ARMarkerDownloadAPIService::ResultType> ARMarkerDownloadAPIService::execute() const {
  return detail::downloadARMarkers(customUrlRequest, sets, cacherDelegate);
}

// The path is copied into the request first and moved into the member second. Members are
// initialised in the order the class declares them, so customUrlRequest has to stay declared
// before filePath; the other way round, the request would be built from a moved-from string.
ARFileDownloadAPIService::ARFileDownloadAPIService(const FieldAccessPath& for_, std::string filePath_,
                                                   const Form& form, const std::optional<std::string>& recordLinkId,
                                                   const std::optional<std::string>& reportLinkName,
                                                   const std::optional<LookUpAPIConfiguration>& lookupAssistant)
    : customUrlRequest(formARRequest(for_, form, recordLinkId, reportLinkName, lookupAssistant,
                                     APIPathKeys::arDownload, {{ARAPIParameterKeys::filePath, filePath_}})),
      filePath(std::move(filePath_)) {}

Promise<ARFileDownloadAPIService::ResultType> ARFileDownloadAPIService::execute() const {
  // The download is passed as a callable so that it is started only when no kept file answers for
  // the path. It captures its own copy of the request and so does not depend on this service still
  // existing when it runs.
  return detail::arThumbnail(filePath, [request = customUrlRequest] { return detail::sendFileDownload(request); });
}

// The URL says where the scene is fetched from, and modelPath is the key it is cached under. The
// unnamed parameters are accepted but unused.
ARModelAssetDownloadAPIService::ARModelAssetDownloadAPIService(
    const FieldAccessPath& for_, const ARModel& model, const Form& form, const std::optional<std::string>&,
    const std::optional<std::string>&, const std::optional<LookUpAPIConfiguration>&,
    std::shared_ptr<ARCacherDelegate> delegate_)
    : customUrlRequest(detail::modelFileRequest(model.modelFileURL, nimbraParamsString(form, for_))),
      delegate(delegate_),
      filePath(model.modelPath) {}

Promise<ARModelAssetDownloadAPIService::ResultType> ARModelAssetDownloadAPIService::execute() const {
  return detail::downloadARModel(customUrlRequest, filePath, delegate);
}

// Static, so the constructor can call it while the members are still being initialised. The host's
// environment is therefore read when the service is made, not when it is executed.
std::string ARModelAssetDownloadAPIService::nimbraParamsString(const Form& form,
                                                               const FieldAccessPath& fieldAccessPath) {
  return detail::fileStoreParameters(
      {
          {std::string(ARFormsAPIKeys::module), std::string(ARFormsAPIKeys::forms)},
          {std::string(ARFormsAPIKeys::appLinkName), form.appLinkName},
          {std::string(ARFormsAPIKeys::formlinkname), form.linkName()},
          {std::string(ARFormsAPIKeys::fieldlinkname), FieldAccessPath::getLinkName(fieldAccessPath)},
          {std::string(ARFormsAPIKeys::sharedBy), form.workSpaceName},
      },
      detail::hostSelectedEnvironment());
}

}  // namespace omcore
