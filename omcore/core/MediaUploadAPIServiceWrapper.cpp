#include "omcore/core/MediaUploadAPIServiceWrapper.h"

#include <memory>
#include <utility>

#include "omcore/core/HTTPBody.h"
#include "omcore/core/HTTPMethod.h"
#include "omcore/core/Parameters.h"
#include "omcore/core/internal/RequestService.h"

namespace omcore {

namespace detail {

std::string multipartQuotedFileName(std::string_view fileName) {
  std::string quoted;
  quoted.reserve(fileName.size());
  for (char c : fileName) {
    switch (c) {
      case '"': quoted += "%22"; break;
      case '\r': quoted += "%0D"; break;
      case '\n': quoted += "%0A"; break;
      // Escaped too, so that a name already holding "%22" reads back as that text.
      case '%': quoted += "%25"; break;
      default: quoted += c; break;
    }
  }
  return quoted;
}

}  // namespace detail

namespace {

void append(Data& data, std::string_view text) { data.insert(data.end(), text.begin(), text.end()); }

}  // namespace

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

std::string MediaUploadAPIServiceWrapper::contentType() {
  return "multipart/form-data; boundary=" + std::string(boundary);
}

Data MediaUploadAPIServiceWrapper::multipartBody() const {
  const std::string quotedName = detail::multipartQuotedFileName(fileName_);
  Data body;
  body.reserve(fileData_.size() + quotedName.size() + 3 * boundary.size() + 160);
  append(body, "\r\n--");
  append(body, boundary);
  append(body, "\r\n");
  append(body, "Content-Disposition: form-data; name=\"file\"; filename=\"");
  append(body, quotedName);
  append(body, "\"\r\n");
  append(body, "Content-Type: application/octet-stream\r\n\r\n");
  body.insert(body.end(), fileData_.begin(), fileData_.end());
  append(body, "\r\n--");
  append(body, boundary);
  append(body, "--\r\n");
  return body;
}

Promise<HTTPRawDataResponse> MediaUploadAPIServiceWrapper::execute() const {
  return detail::RequestService<HTTPRawDataResponse>{
      .request = customUrlRequest(),
      .reader = detail::ReplyReader<HTTPRawDataResponse>::raw(),
      .sending = detail::Sending::unmappedUpload,
      .upload = detail::UploadBody{multipartBody(), contentType()},
  }.execute();
}

}  // namespace omcore
