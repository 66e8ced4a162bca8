/*
 * Checks the translation of curl failures through urlErrorFromCurl, the only entry point, since
 * the helpers behind it are local to their source file. One test runs a table of failures with no
 * message and compares code, URL and fallback text; the other supplies a message and expects it
 * back untouched.
 */
#include "omcore/platform/internal/CurlError.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include <cerrno>

namespace omcore::detail {
namespace {

TEST(CurlError, MapsCurlFailuresToURLErrorCodes) {
  struct Case {
    CURLcode curl;
    // Changes the outcome only in the CURLE_PEER_FAILED_VERIFICATION rows; the others leave it at
    // 0.
    long verify;
    // Matters only for CURLE_COULDNT_CONNECT. The send and receive rows set it too, and still
    // expect networkConnectionLost.
    long osErrno;
    // A plain long, because the last two rows expect curl's own code to pass through instead of a
    // URLError constant.
    long expected;
  };
  const Case cases[] = {
      {CURLE_ABORTED_BY_CALLBACK, 0, 0, URLError::cancelled},
      {CURLE_OPERATION_TIMEDOUT, 0, 0, URLError::timedOut},
      {CURLE_URL_MALFORMAT, 0, 0, URLError::badURL},
      {CURLE_UNSUPPORTED_PROTOCOL, 0, 0, URLError::unsupportedURL},
      {CURLE_COULDNT_RESOLVE_HOST, 0, 0, URLError::cannotFindHost},
      {CURLE_COULDNT_CONNECT, 0, ECONNREFUSED, URLError::cannotConnectToHost},
      {CURLE_COULDNT_CONNECT, 0, ENETUNREACH, URLError::notConnectedToInternet},
      {CURLE_COULDNT_CONNECT, 0, ENETDOWN, URLError::notConnectedToInternet},
      {CURLE_RECV_ERROR, 0, ECONNRESET, URLError::networkConnectionLost},
      {CURLE_SEND_ERROR, 0, EPIPE, URLError::networkConnectionLost},
      {CURLE_PARTIAL_FILE, 0, 0, URLError::networkConnectionLost},
      {CURLE_GOT_NOTHING, 0, 0, URLError::networkConnectionLost},
      {CURLE_TOO_MANY_REDIRECTS, 0, 0, URLError::httpTooManyRedirects},
      {CURLE_PEER_FAILED_VERIFICATION, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, 0,
       URLError::serverCertificateUntrusted},
      {CURLE_PEER_FAILED_VERIFICATION, X509_V_ERR_HOSTNAME_MISMATCH, 0, URLError::serverCertificateUntrusted},
      {CURLE_PEER_FAILED_VERIFICATION, X509_V_ERR_CERT_HAS_EXPIRED, 0, URLError::serverCertificateHasBadDate},
      {CURLE_PEER_FAILED_VERIFICATION, X509_V_ERR_CERT_NOT_YET_VALID, 0, URLError::serverCertificateNotYetValid},
      {CURLE_SSL_CONNECT_ERROR, 0, 0, URLError::secureConnectionFailed},
      {CURLE_SSL_CACERT_BADFILE, 0, 0, URLError::secureConnectionFailed},
      {CURLE_WEIRD_SERVER_REPLY, 0, 0, CURLE_WEIRD_SERVER_REPLY},
      {CURLE_OUT_OF_MEMORY, 0, 0, CURLE_OUT_OF_MEMORY},
  };
  for (const Case& c : cases) {
    // Designated initializers must follow the order in which CurlFailure declares its fields, so
    // reordering that struct breaks this call.
    URLError error = urlErrorFromCurl({.curlCode = c.curl, .sslVerifyResult = c.verify, .osErrno = c.osErrno,
                                       .message = "", .url = "https://example.invalid/x"});
    // EXPECT_EQ lets the loop go on after a mismatch, so the streamed codes are what tell the
    // failing row apart.
    EXPECT_EQ(error.code, c.expected) << "curl code " << c.curl << ", verify " << c.verify;
    EXPECT_EQ(error.failingURL, "https://example.invalid/x");
    EXPECT_EQ(error.message, curl_easy_strerror(c.curl)) << "curl's text when it gave none of its own";
  }
}

TEST(CurlError, KeepsCurlsOwnMessage) {
  // With osErrno 0 this failure maps to cannotConnectToHost, which the table does not cover; only
  // the text and domain are checked here.
  URLError error = urlErrorFromCurl(
      {.curlCode = CURLE_COULDNT_CONNECT, .sslVerifyResult = 0, .osErrno = 0, .message = "Failed to connect to 127.0.0.1", .url = ""});
  EXPECT_EQ(error.message, "Failed to connect to 127.0.0.1");
  EXPECT_EQ(error.domain(), "URLErrorDomain");
}

}  // namespace
}  // namespace omcore::detail
