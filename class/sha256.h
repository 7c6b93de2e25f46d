#ifndef CLASS_SHA256_H
#define CLASS_SHA256_H

#include <string>
#include <string_view>

// SHA-256 (FIPS 180-4), for what the store keeps of a secret or a run: a
// teacher's key as its digest, so that the data file alone gives no key,
// and a run whose bytes were freed as the digest they had.
namespace classroom {

// The digest of `data`, 64 lowercase hex digits.
std::string sha256_hex(std::string_view data);

}  // namespace classroom

#endif
