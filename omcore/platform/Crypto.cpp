/*
 * Gives MD5 and SHA-256 digests as lower-case hex, and seals text with AES-256-GCM through
 * OpenSSL. A sealed value is one buffer laid out as nonce, ciphertext, tag, and `openAES256GCM`
 * splits it by the same sizes, so the two functions must change together. The same key and
 * associated data are needed on both sides. Digest failures throw an `Error` holding a
 * `GenericError`, while sealing and opening report a `SealError` through `throwSeal`.
 */
#include "omcore/platform/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>

#include "omcore/platform/Error.h"
#include "omcore/platform/TaggedUnion.h"
#include "omcore/platform/internal/GuardedSetting.h"
#include "omcore/platform/internal/SealNonceSource.h"

namespace omcore {

namespace {

// Runs init, update and final in one chain that stops at the first failure. A null `algorithm`,
// from a failed fetch, ends in the same `Error`.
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
  // Two characters a byte, with leading zeros kept: 0x0A becomes "0a", and a 32-byte SHA-256
  // digest becomes 64 characters.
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

std::string errorDescription(const SealError& error) {
  return std::string("SealError.") + caseName(error.kind) + "(" + error.reason + ")";
}

namespace detail {

namespace {

GuardedSetting<std::function<bool(unsigned char*, std::size_t)>>& nonceSource() {
  static GuardedSetting<std::function<bool(unsigned char*, std::size_t)>> source;
  return source;
}

// Fills the nonce from the source set by `setSealNonceSource`, or from `RAND_bytes` when none is
// set. A nonce must never repeat under one key: GCM would then reveal the XOR of the two
// plaintexts and lose its protection against forgery.
bool freshNonce(unsigned char* bytes, std::size_t size) {
  if (auto source = nonceSource().get()) return source(bytes, size);
  return RAND_bytes(bytes, static_cast<int>(size)) == 1;
}

}  // namespace

// A replacement source must fill all `size` bytes and return true; false makes sealing fail with
// `noRandom`.
void setSealNonceSource(std::function<bool(unsigned char* bytes, std::size_t size)> source) {
  nonceSource().set(std::move(source));
}

}  // namespace detail

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

[[noreturn]] void throwSeal(SealError::Case kind, std::string reason) {
  ERR_clear_error();  // nothing of a failed operation is left for an unrelated caller to find
  throw Error(SealError{kind, std::move(reason)});
}

void requireKey(const Data& key) {
  if (key.size() != sealKeySize) {
    // The message gives the lengths, never bytes of the key.
    throwSeal(SealError::Case::badKey, std::to_string(sealKeySize) + " bytes needed, " + std::to_string(key.size()) +
                                           " given");
  }
}

// OpenSSL takes these lengths as `int`, so a larger size would be cut short or turn negative in
// the casts below.
bool fitsInt(std::size_t size) { return size <= static_cast<std::size_t>(INT_MAX); }

}  // namespace

Data sealAES256GCM(const Data& key, std::string_view plaintext, std::string_view associatedData) {
  requireKey(key);
  if (!fitsInt(plaintext.size()) || !fitsInt(associatedData.size())) {
    throwSeal(SealError::Case::sealFailed, "value too long");
  }
  // Allocated at full size up front, so the ciphertext and the tag are written in place and `out`
  // stays valid.
  Data sealed(sealNonceSize + plaintext.size() + sealTagSize);
  if (!detail::freshNonce(sealed.data(), sealNonceSize)) {
    throwSeal(SealError::Case::noRandom, "no random nonce");
  }
  CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  unsigned char* const out = sealed.data() + sealNonceSize;
  int written = 0;
  int finalWritten = 0;
  // The order is fixed. The cipher is chosen without a key first, so the nonce length is set
  // before the nonce is given. Associated data goes in with a null output, before the plaintext,
  // and `written` is then overwritten by the plaintext call. The tag exists only after the final
  // step.
  const bool sealedWell =
      context != nullptr &&
      EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(sealNonceSize), nullptr) == 1 &&
      EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), sealed.data()) == 1 &&
      EVP_EncryptUpdate(context.get(), nullptr, &written,
                        reinterpret_cast<const unsigned char*>(associatedData.data()),
                        static_cast<int>(associatedData.size())) == 1 &&
      EVP_EncryptUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char*>(plaintext.data()),
                        static_cast<int>(plaintext.size())) == 1 &&
      EVP_EncryptFinal_ex(context.get(), out + written, &finalWritten) == 1 &&
      static_cast<std::size_t>(written + finalWritten) == plaintext.size() &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(sealTagSize),
                          out + plaintext.size()) == 1;
  if (!sealedWell) {
    wipeSecret(sealed);
    throwSeal(SealError::Case::sealFailed, "the cipher failed");
  }
  return sealed;
}

std::string openAES256GCM(const Data& key, const Data& sealed, std::string_view associatedData) {
  requireKey(key);
  // Must come before the subtraction, which is unsigned and would wrap to a huge size. Exactly
  // nonce plus tag is accepted: that is an empty plaintext.
  if (sealed.size() < sealNonceSize + sealTagSize) throwSeal(SealError::Case::doesNotOpen, "too short");
  const std::size_t size = sealed.size() - sealNonceSize - sealTagSize;
  if (!fitsInt(size) || !fitsInt(associatedData.size())) throwSeal(SealError::Case::doesNotOpen, "too long");
  std::string plaintext(size, '\0');
  // The tag is handed over as a copy: the call takes a non-const pointer.
  unsigned char tag[sealTagSize];
  std::copy(sealed.end() - static_cast<std::ptrdiff_t>(sealTagSize), sealed.end(), tag);
  CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  auto* const out = reinterpret_cast<unsigned char*>(plaintext.data());
  int written = 0;
  int finalWritten = 0;
  // Mirrors the sealing chain, except that the tag is handed over before the final step, since
  // that step compares it. Until then the bytes in `plaintext` are unverified.
  const bool opened =
      context != nullptr &&
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(sealNonceSize), nullptr) == 1 &&
      EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), sealed.data()) == 1 &&
      EVP_DecryptUpdate(context.get(), nullptr, &written,
                        reinterpret_cast<const unsigned char*>(associatedData.data()),
                        static_cast<int>(associatedData.size())) == 1 &&
      EVP_DecryptUpdate(context.get(), out, &written, sealed.data() + sealNonceSize, static_cast<int>(size)) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(sealTagSize), tag) == 1 &&
      EVP_DecryptFinal_ex(context.get(), out + written, &finalWritten) == 1 &&
      static_cast<std::size_t>(written + finalWritten) == size;
  if (!opened) {
    // Bytes decrypted before the tag failed are not the value: none of them leave.
    wipeSecret(plaintext);
    // A wrong key, other associated data and changed bytes all end here with the same message.
    throwSeal(SealError::Case::doesNotOpen, "the tag does not match");
  }
  return plaintext;
}

void wipeSecret(Data& bytes) noexcept {
  // `OPENSSL_cleanse` is used because a plain `memset` before `clear` may be optimised away. It
  // runs first, as `size()` is 0 after `clear`.
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  bytes.clear();
}

void wipeSecret(std::string& text) noexcept {
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

}  // namespace omcore
