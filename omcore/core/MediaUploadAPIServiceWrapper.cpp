#include "omcore/core/MediaUploadAPIServiceWrapper.h"

#include <memory>
#include <utility>

#include "omcore/core/HTTPBody.h"
#include "omcore/core/HTTPMethod.h"
#include "omcore/core/Parameters.h"
#include "omcore/core/internal/RequestService.h"

namespace omcore {

MediaUploadAPIServiceWrapper::MediaUploadAPIServiceWrapper(const std::string& pathString, Data fileData,
                                                           std::string fileName, bool allowDeviceLocale,
                                                           bool allowOmLanguage)
    : fileData_(std::move(fileData)),
      fileName_(std::move(fileName)),
      // The server URL and the delegate come from the shared host delegate; the path initialiser
      // also records why a request built before configuration cannot be sent.
      customUrlRequest_(Request::WithPathAndBody{
          .path = pathString,
          .httpMethod = HTTPMethod::post,
          .isLanguageRequired = allowOmLanguage,
          .allowDeviceLocale = allowDeviceLocale,
      }) {}

Request MediaUploadAPIServiceWrapper::customUrlRequest() const {
  std::lock_guard lock(mutex_);
  return customUrlRequest_;
}

void MediaUploadAPIServiceWrapper::setCustomUrlRequest(Request request) {
  std::lock_guard lock(mutex_);
  customUrlRequest_ = std::move(request);
}

MultipartFormData MediaUploadAPIServiceWrapper::multipartBody() const {
  // Whatever the file is, the part says "application/octet-stream": the host names no type.
  return detail::singleFileMultipart(boundary, fileName_, "application/octet-stream", fileData_);
}

Promise<HTTPRawDataResponse> MediaUploadAPIServiceWrapper::execute() const {
  return detail::RequestService<HTTPRawDataResponse>{
      .request = customUrlRequest(),
      .reader = detail::ReplyReader<HTTPRawDataResponse>::raw(),
      .sending = detail::Sending::unmappedUpload,
      .upload = [&] {
        MultipartFormData multipart = multipartBody();
        return detail::UploadBody{HTTPBodySource(std::move(multipart.body)), multipart.contentType()};
      }(),
  }.execute();
}

}  // namespace omcore
