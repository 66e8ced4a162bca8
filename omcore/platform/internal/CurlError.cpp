/*
 * Turns a failed libcurl transfer into a URLError. The curl code alone settles most cases; a
 * failed connect also looks at the saved errno, and a failed peer verification at OpenSSL's verify
 * result. The message and URL are then filled in beside the code. No curl handle is touched, so
 * the caller must have collected these values beforehand.
 */
#include "omcore/platform/internal/CurlError.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <cerrno>

namespace omcore::detail {
namespace {

// Consulted only for CURLE_PEER_FAILED_VERIFICATION. A result of 0 also reaches the default, so a
// failed verification with no recorded reason still reads as untrusted.
long certificateCode(long verifyResult) {
  switch (verifyResult) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CRL_HAS_EXPIRED:
      return URLError::serverCertificateHasBadDate;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CRL_NOT_YET_VALID:
      return URLError::serverCertificateNotYetValid;
    default:
      // Unknown issuer, self-signed, name mismatch, revoked...: the peer is not trusted.
      return URLError::serverCertificateUntrusted;
  }
}

long codeFor(const CurlFailure& failure) {
  switch (static_cast<CURLcode>(failure.curlCode)) {
    case CURLE_ABORTED_BY_CALLBACK:
      return URLError::cancelled;
    case CURLE_OPERATION_TIMEDOUT:
      return URLError::timedOut;
    case CURLE_URL_MALFORMAT:
      return URLError::badURL;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return URLError::unsupportedURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return URLError::cannotFindHost;
    // The errno splits this case: ENETUNREACH gives notConnectedToInternet, while ECONNREFUSED, or
    // 0 when none was recorded, gives cannotConnectToHost.
    case CURLE_COULDNT_CONNECT:
      if (failure.osErrno == ENETUNREACH || failure.osErrno == ENETDOWN) return URLError::notConnectedToInternet;
      return URLError::cannotConnectToHost;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return URLError::networkConnectionLost;
    case CURLE_TOO_MANY_REDIRECTS:
      return URLError::httpTooManyRedirects;
    case CURLE_PEER_FAILED_VERIFICATION:
      return certificateCode(failure.sslVerifyResult);
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return URLError::serverCertificateUntrusted;
    case CURLE_SSL_CLIENTCERT:
      return URLError::clientCertificateRejected;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
      return URLError::secureConnectionFailed;
    // CURLE_OUT_OF_MEMORY, for example, comes back as 27. CURLE_OK would likewise come back as 0,
    // so call this only for a transfer that failed.
    default:
      return failure.curlCode;
  }
}

}  // namespace

URLError urlErrorFromCurl(const CurlFailure& failure) {
  URLError error;
  error.code = codeFor(failure);
  // An empty message falls back to curl's generic text for the code.
  error.message = failure.message.empty() ? curl_easy_strerror(static_cast<CURLcode>(failure.curlCode))
                                          : failure.message;
  error.failingURL = failure.url;
  return error;
}

}  // namespace omcore::detail
