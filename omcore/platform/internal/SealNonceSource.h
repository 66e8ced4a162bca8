#pragma once

// A seam for the tests of sealing (internal: not installed, not in the umbrella header): the
// source of the nonces, so that a test can make the system's random source fail.

#include <cstddef>
#include <functional>

namespace omcore::detail {

/// Fills the bytes with a nonce and answers whether it could; null restores the system's random
/// source (OpenSSL's `RAND_bytes`).
void setSealNonceSource(std::function<bool(unsigned char* bytes, std::size_t size)> source);

}  // namespace omcore::detail
