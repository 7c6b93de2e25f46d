/*
 * Makes and checks the random strings a class uses. random_bytes fills a buffer from the kernel's
 * getrandom. random_hex and new_teacher_key turn each byte into two hex digits, and new_class_code
 * turns each byte into one code letter. is_class_code and is_phone_id test only the length and the
 * alphabet, through all_of, and same_secret compares two strings without stopping at the first
 * difference.
 */
#include "class/tokens.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace classroom {
namespace {

constexpr std::string_view code_letters = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr std::size_t code_length = 6;

std::vector<unsigned char> random_bytes(std::size_t count) {
  std::vector<unsigned char> bytes(count);
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop keeps
  // going: EINTR retries, any other failure throws, and a caller never gets a partly filled
  // buffer.
  while (got < count) {
    const ssize_t n = getrandom(bytes.data() + got, count - got, 0);
    if (n < 0 && errno != EINTR) throw std::runtime_error("no random bytes from the kernel");
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  return bytes;
}

bool all_of(std::string_view text, std::string_view letters) {
  return text.find_first_not_of(letters) == std::string_view::npos;
}

}  // namespace

std::string random_hex(std::size_t bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : random_bytes(bytes)) {
    // The high nibble comes first, so byte 0x3c gives "3c".
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

std::string new_class_code() {
  std::string code;
  // 256 is a multiple of 32: every letter is as likely.
  for (unsigned char byte : random_bytes(code_length)) code += code_letters[byte % 32];
  return code;
}

bool is_class_code(std::string_view text) {
  return text.size() == code_length && all_of(text, code_letters);
}

std::string new_teacher_key() { return random_hex(32); }

bool is_phone_id(std::string_view text) {
  return text.size() == 32 && all_of(text, "0123456789abcdef");
}

bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;  // the length of a key is no secret
  unsigned char difference = 0;
  // OR-ing every XOR keeps any differing bit, and the loop always runs the full length.
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace classroom
