/*
 * Makes a certificate authority and a server certificate with OpenSSL, then hands them out as PEM
 * text, as a file or straight into a server context. The constructor works in a fixed order,
 * because the server certificate needs the CA's name, key identifier and private key. `Impl` owns
 * both keys and both certificates for the life of the object, and the output methods only read
 * them. OpenSSL failures surface as std::runtime_error.
 */
#include "testing/TestCertificates.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace omcore::testing {

// Reports the oldest entry in the thread's OpenSSL error queue and drops the rest, so a later
// failure does not report a leftover.
void throwOpenSSLError(const std::string& who, const std::string& what) {
  char text[256] = {0};
  ERR_error_string_n(ERR_get_error(), text, sizeof text);
  ERR_clear_error();
  throw std::runtime_error(who + ": " + what + ": " + text);
}

namespace {

[[noreturn]] void throwOpenSSL(const std::string& what) { throwOpenSSLError("TestCertificates", what); }

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct BIODeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertPtr = std::unique_ptr<X509, CertDeleter>;

KeyPtr makeKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) throwOpenSSL("EC key generation failed");
  return key;
}

// Parses `value` in OpenSSL's configuration syntax. The context carries both certificates because
// "hash" is computed from the subject's key and "keyid" is read from the issuer.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) throwOpenSSL(std::string("bad certificate extension ") + value);
  X509_add_ext(cert, ext, -1);
  // X509_add_ext stored a copy, so this one is still ours to free.
  X509_EXTENSION_free(ext);
}

/// A certificate for `key`, signed by `issuerKey` (self-signed when `issuer` is null), valid from
/// `validFromSeconds` to `validUntilSeconds` relative to now.
CertPtr makeCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey,
                        long validFromSeconds, long validUntilSeconds, bool isCA) {
  CertPtr cert(X509_new());
  if (!cert) throwOpenSSL("X509_new");
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  unsigned char serial[8];
  if (RAND_bytes(serial, sizeof serial) != 1) throwOpenSSL("RAND_bytes");
  // Clears the top bit, so the serial stays below 2^63 and its DER integer needs no leading zero
  // byte; 0xff becomes 0x7f.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), validFromSeconds);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), validUntilSeconds);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("OMCore tests"),
                             -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                             -1, -1, 0);
  // A self-signed certificate is its own signer, so its subject name must be filled in before the
  // issuer name is copied from it.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  // Must come before the authority identifier: when self-signed, that one is read from this very
  // extension. The public key must already be set, as it is what gets hashed.
  addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  if (isCA) {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  }
  // Signing comes last because the signature covers every field and extension set above.
  if (X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0) throwOpenSSL("X509_sign");
  return cert;
}

}  // namespace

struct TestCertificates::Impl {
  KeyPtr caKey;
  CertPtr caCert;
  KeyPtr serverKey;
  CertPtr serverCert;
};

TestCertificates::TestCertificates() : TestCertificates(Options{}) {}

TestCertificates::TestCertificates(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->caKey = makeKey();
  impl_->caCert =
      makeCertificate(impl_->caKey.get(), options.authorityName, nullptr, impl_->caKey.get(), -3600, 7 * 86400, true);
  impl_->serverKey = makeKey();
  // Offsets in seconds from now: the expired window runs from -172800 to -86400, the normal one
  // from -3600 to 172800.
  long from = options.expiredServerCertificate ? -2 * 86400 : -3600;
  long until = options.expiredServerCertificate ? -86400 : 2 * 86400;
  impl_->serverCert = makeCertificate(impl_->serverKey.get(), "localhost", impl_->caCert.get(), impl_->caKey.get(),
                                      from, until, false);
}

// Defaulted here, where `Impl` is complete, as std::unique_ptr needs to delete it.
TestCertificates::~TestCertificates() = default;
// Leaves the source with a null `impl_`, so it may then only be destroyed or assigned to.
TestCertificates::TestCertificates(TestCertificates&&) noexcept = default;
TestCertificates& TestCertificates::operator=(TestCertificates&&) noexcept = default;

std::string TestCertificates::caCertificatePEM() const {
  std::unique_ptr<BIO, BIODeleter> bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), impl_->caCert.get()) != 1) throwOpenSSL("PEM_write_bio_X509");
  char* bytes = nullptr;
  long size = BIO_get_mem_data(bio.get(), &bytes);
  // The bytes belong to the BIO, so they are copied before it is freed.
  return std::string(bytes, static_cast<std::size_t>(size));
}

void TestCertificates::writeCACertificate(const std::filesystem::path& file) const {
  std::string pem = caCertificatePEM();
  FILE* out = std::fopen(file.c_str(), "w");
  if (out == nullptr) throw std::runtime_error("TestCertificates: cannot write " + file.string());
  bool written = std::fwrite(pem.data(), 1, pem.size(), out) == pem.size();
  // Closes first, so the file is closed even after a short write; buffered data may fail to reach
  // the file only at this point.
  written = std::fclose(out) == 0 && written;
  if (!written) throw std::runtime_error("TestCertificates: cannot write " + file.string());
}

void TestCertificates::configureServerContext(ssl_ctx_st* context) const {
  if (context == nullptr) throw std::invalid_argument("TestCertificates: no server context");
  // The context takes its own references, so it may outlive this object. The last call confirms
  // that the key matches the certificate.
  if (SSL_CTX_use_certificate(context, impl_->serverCert.get()) != 1 ||
      SSL_CTX_add1_chain_cert(context, impl_->caCert.get()) != 1 ||
      SSL_CTX_use_PrivateKey(context, impl_->serverKey.get()) != 1 || SSL_CTX_check_private_key(context) != 1) {
    throwOpenSSL("server certificate setup");
  }
}

}  // namespace omcore::testing
