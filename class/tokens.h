#ifndef CLASS_TOKENS_H
#define CLASS_TOKENS_H

#include <cstddef>
#include <string>
#include <string_view>

// The random names a class lives by: the short code students type, the
// teacher's long key, and the checks of the ids a phone makes.
namespace classroom {

// `bytes` random bytes from the kernel, as lowercase hex.
std::string random_hex(std::size_t bytes);

// A class's code: six of 32 letters and digits that cannot be mistaken for
// one another (no I, O, 0 or 1), about 10^9 codes.
std::string new_class_code();
bool is_class_code(std::string_view text);

// A teacher's key: 32 random bytes, 64 hex digits.
std::string new_teacher_key();

// An id a phone made (a student's, a sending's): 32 lowercase hex digits.
bool is_phone_id(std::string_view text);

// Whether a and b are equal, taking as long for every a and b of the same
// length, so that the time of a refusal tells nothing of a secret.
bool same_secret(std::string_view a, std::string_view b);

}  // namespace classroom

#endif
