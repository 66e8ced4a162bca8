#include "omcore/platform/Crypto.h"

#include <openssl/evp.h>

#include <memory>

#include "omcore/platform/Error.h"

namespace omcore {

namespace {

std::string digestHexOf(const EVP_MD* algorithm, const char* name, const void* bytes, std::size_t size) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (algorithm == nullptr || context == nullptr || EVP_DigestInit_ex(context.get(), algorithm, nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), bytes, size) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
    throw Error(GenericError{std::string(name) + " digest failed"});
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 0xF];
  }
  return hex;
}

std::string md5HexOf(const void* bytes, std::size_t size) {
  // "-fips": MD5 is no security function here, so a system that prefers the FIPS provider (which
  // has no MD5) still gets it from the default provider.
  // Fetched once: a fetch is a provider lookup. Kept for the life of the process.
  static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", "-fips");
  return digestHexOf(md5, "MD5", bytes, size);
}

std::string sha256HexOf(const void* bytes, std::size_t size) {
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return digestHexOf(sha256, "SHA-256", bytes, size);
}

}  // namespace

std::string md5Hex(std::string_view bytes) { return md5HexOf(bytes.data(), bytes.size()); }

std::string md5Hex(const Data& bytes) { return md5HexOf(bytes.data(), bytes.size()); }

std::string sha256Hex(std::string_view bytes) { return sha256HexOf(bytes.data(), bytes.size()); }

std::string sha256Hex(const Data& bytes) { return sha256HexOf(bytes.data(), bytes.size()); }

}  // namespace omcore
