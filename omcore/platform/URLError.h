#pragma once

#include <string>

#include "omcore/platform/Export.h"

namespace omcore {

/// A failure of URL loading, with the codes hosts already know from the phone platform's
/// URL-loading error domain. Transport failures below HTTP (DNS, TCP, TLS, timeouts, cancellation)
/// arrive as this type; HTTP status codes never do.
struct OMCORE_API URLError {
  static constexpr const char* errorDomain = "URLErrorDomain";

  enum Code : long {
    unknown = -1,
    cancelled = -999,
    badURL = -1000,
    timedOut = -1001,
    unsupportedURL = -1002,
    cannotFindHost = -1003,
    cannotConnectToHost = -1004,
    networkConnectionLost = -1005,
    dnsLookupFailed = -1006,
    httpTooManyRedirects = -1007,
    resourceUnavailable = -1008,
    notConnectedToInternet = -1009,
    badServerResponse = -1011,
    appTransportSecurityRequiresSecureConnection = -1022,
    cannotDecodeRawData = -1015,
    cannotDecodeContentData = -1016,
    cannotParseResponse = -1017,
    fileDoesNotExist = -1100,
    dataLengthExceedsMaximum = -1103,
    cannotOpenFile = -3000,
    secureConnectionFailed = -1200,
    serverCertificateHasBadDate = -1201,
    serverCertificateUntrusted = -1202,
    serverCertificateHasUnknownRoot = -1203,
    serverCertificateNotYetValid = -1204,
    clientCertificateRejected = -1205,
    clientCertificateRequired = -1206,
  };

  /// The code: one of `Code`, or for a failure with no counterpart there, the underlying
  /// library's own (positive) code.
  long code = unknown;
  /// A readable text for logs; not part of equality.
  std::string message{};
  /// The URL that failed, when known; not part of equality.
  std::string failingURL{};

  std::string domain() const { return errorDomain; }
  friend bool operator==(const URLError& a, const URLError& b) { return a.code == b.code; }
};

OMCORE_API std::string errorDescription(const URLError& e);

}  // namespace omcore
