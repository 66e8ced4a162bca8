#pragma once

#include <filesystem>
#include <memory>
#include <string>

struct ssl_ctx_st;  // OpenSSL's SSL_CTX

namespace omcore::testing {

/// Throws a std::runtime_error naming `who`, `what` failed and OpenSSL's last error (which it clears).
[[noreturn]] void throwOpenSSLError(const std::string& who, const std::string& what);

/// A throwaway certificate authority and one server certificate it signed, made in memory at run
/// time (P-256 keys, SHA-256 signatures). The server certificate names IP:127.0.0.1 and
/// DNS:localhost, so a client that trusts the CA verifies a loopback server in full: TLS
/// verification stays on, the client is only told to trust one more CA.
///
/// Shared by the fake platform server of the tests and the sample platform server of the demo.
class TestCertificates {
 public:
  struct Options {
    /// The server certificate expired yesterday (the CA stays valid).
    bool expiredServerCertificate = false;
    /// Common name of the CA, shown by clients that print the issuer.
    std::string authorityName = "OMCore Test CA";
  };

  /// Makes the keys and both certificates; throws std::runtime_error when OpenSSL fails.
  TestCertificates();
  explicit TestCertificates(Options options);
  ~TestCertificates();
  TestCertificates(TestCertificates&&) noexcept;
  TestCertificates& operator=(TestCertificates&&) noexcept;
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  /// The CA certificate in PEM form: what a client adds to its trust store.
  std::string caCertificatePEM() const;

  /// Writes the CA certificate (PEM) to `file`, replacing it; throws std::runtime_error on failure.
  void writeCACertificate(const std::filesystem::path& file) const;

  /// Puts the server certificate, its chain (the CA) and its private key into an OpenSSL server
  /// context; throws std::runtime_error when the context refuses them.
  void configureServerContext(ssl_ctx_st* context) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace omcore::testing
