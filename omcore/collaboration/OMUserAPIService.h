#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "omcore/core/Request.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Image.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// The user operations a host calls directly.
struct OMCORE_API OMUserAPIService {
  /// A user's profile thumbnail, from the file cache or from the contacts server.
  ///
  /// The cache is one file per user in `Cacher::shared()->destination()`, named by the ouid
  /// itself, holding the image bytes as the server sent them. It is read on the caller's thread:
  /// a file whose bytes decode gives an already fulfilled promise and nothing is sent. Otherwise
  /// (no file, unreadable, not an image) the thumbnail is downloaded from the contacts server
  /// (GET "file/download?fs=thumb&ID=<ouid>&t=user", authenticated, no language items, no retry)
  /// and decoded on the promise library's default queue:
  /// - a reply that decodes replaces the file atomically, then fulfils with the image; a failed
  ///   write rejects with its `FileError` (the image is not answered without its file);
  /// - a reply that is not an image fulfils with no image and leaves an existing file as it was;
  /// - a status outside 200-299 that the transport lets through rejects with `HTTPStatusError`,
  ///   and transport errors reject unchanged; the file stays as it was.
  /// An ouid that cannot be a file name of that folder as it stands (empty, ".", "..", holding
  /// "/", "\", NUL or control characters, a leading dot, invalid UTF-8, over 200 bytes) rejects
  /// with `RequestError::invalidRequest`: nothing is read, written or sent. Before the host has
  /// configured the library a cache miss rejects with
  /// `CommonError::authError(AuthError::invalidAuthorization)`, nothing sent.
  static Promise<std::optional<Image>> fetchProfileImage(const std::string& ofOUID);
};

namespace detail {

/// The request of `OMUserAPIService::fetchProfileImage`, or why it cannot be made (no configured
/// host, a configuration that throws). Reads the host's configuration once.
std::variant<Request, Error> profileImageRequest(const std::string& ouid);

/// Where the contacts server's requests go: the configuration's contacts server URL as it is.
std::string contactsServerURL(const std::string& configuredURL);

}  // namespace detail

}  // namespace omcore
