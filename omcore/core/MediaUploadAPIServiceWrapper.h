#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "omcore/core/MultipartFormData.h"
#include "omcore/core/NetworkService.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Uploads one file as a multipart/form-data POST to a path of the host's choice, with the
/// library's server URL, access token, language items, environment headers and transport, and
/// hands back the raw reply.
///
/// The body holds exactly one part, named "file", of type "application/octet-stream" whatever the
/// file is:
///
///     \r\n--<boundary>\r\n
///     Content-Disposition: form-data; name="file"; filename="<file name>"\r\n
///     Content-Type: application/octet-stream\r\n
///     \r\n
///     <file bytes>\r\n--<boundary>--\r\n
///
/// In the file name, a double quote, CR, LF and "%" are percent-encoded (RFC 7578), so no file
/// name can end the quoted string, add header lines or start another part; every other byte goes
/// as it is. The boundary is `boundary` unless the file's bytes contain it; then the body takes a
/// random one they do not contain (`detail::singleFileMultipart`).
///
/// No HTTP status is turned into an error: a 401 or a 500 fulfils like a 200, with its body (which
/// may be absent) and its response. `execute()` rejects only when the request cannot be built or
/// sent (no token, an invalid URL) or with the platform's error of the transfer, unchanged. There
/// is no reachability check.
///
/// A reference type, shared between threads: `customUrlRequest` is read and replaced under a lock.
class OMCORE_API MediaUploadAPIServiceWrapper {
 public:
  using ResultType = HTTPRawDataResponse;

  /// The boundary of every upload whose file does not contain it: 27 hyphens and 29 digits.
  static constexpr std::string_view boundary = "---------------------------14737809831466499882746641449";

  /// Builds the POST request from the host delegate of `SDKManager::shared()` (its server URL and
  /// token); the host configures the library first. Without a configured library, or when the
  /// host's configuration throws, nothing throws here: `execute()` rejects with why.
  ///
  /// `pathString` is the whole path (a leading "/" is added when missing); a "?" in it is not a
  /// query but part of the path, and is percent-encoded like every character a path cannot hold.
  /// "om_language" is added only with `allowOmLanguage`, "om_locale" only with both flags.
  MediaUploadAPIServiceWrapper(const std::string& pathString, Data fileData, std::string fileName,
                               bool allowDeviceLocale, bool allowOmLanguage);

  MediaUploadAPIServiceWrapper(const MediaUploadAPIServiceWrapper&) = delete;
  MediaUploadAPIServiceWrapper& operator=(const MediaUploadAPIServiceWrapper&) = delete;

  const Data& fileData() const noexcept { return fileData_; }
  const std::string& fileName() const noexcept { return fileName_; }

  Request customUrlRequest() const;
  void setCustomUrlRequest(Request request);

  /// The body described above, for `fileData()` and `fileName()`, with its boundary.
  MultipartFormData multipartBody() const;

  /// Sends `multipartBody()` as the body of `customUrlRequest` with "Content-Type" = its
  /// `contentType()` and "Content-Length" = its size, on a transport of its own, unmapped
  /// (`NetworkService::uploadDataWithRawResponse`).
  Promise<HTTPRawDataResponse> execute() const;

 private:
  const Data fileData_;
  const std::string fileName_;
  mutable std::mutex mutex_;
  Request customUrlRequest_;
};

}  // namespace omcore
