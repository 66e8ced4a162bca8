#pragma once

#include <string>

#include "omcore/platform/URLError.h"

namespace omcore::detail {

/// What the transport knows about a failed transfer, in plain values so that callers need no
/// libcurl header.
struct CurlFailure {
  int curlCode = 0;            ///< the CURLcode
  long sslVerifyResult = 0;    ///< CURLINFO_SSL_VERIFYRESULT: an X509_V_ERR_* code, 0 when none
  long osErrno = 0;            ///< CURLINFO_OS_ERRNO: the socket error behind a failed connect
  std::string message;         ///< curl's error text
  std::string url;             ///< the URL that failed
};

/// The URL-loading error hosts expect for a libcurl failure: the platform's negative codes where
/// one fits, otherwise curl's own (positive) code.
URLError urlErrorFromCurl(const CurlFailure& failure);

}  // namespace omcore::detail
