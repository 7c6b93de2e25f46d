#include "lab/translation.h"

#include <clocale>  // also names the C library, for the test below

#if defined(__GLIBC__) && __has_include(<libintl.h>)
#include <libintl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#define HAS_GETTEXT 1
#endif

namespace lab {

#ifdef HAS_GETTEXT
namespace {
const char domain[] = "gridmc";
// Set where a catalogue beside the executable is cut short or corrupt: the
// C library would read its strings past its end (garbage, or a line without
// its message), so the tool speaks English throughout.
bool english_only = false;

// Whether `bytes` are a GNU message catalogue whose tables and strings all
// lie within them, each string ended by its NUL.
bool whole_catalogue(const std::string& bytes) {
  const std::uint64_t size = bytes.size();
  if (size < 28) return false;
  const auto byte = [&](std::uint64_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]));
  };
  const std::uint32_t magic = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
  if (magic != 0x950412de && magic != 0xde120495) return false;
  const bool little = magic == 0x950412de;
  const auto word = [&](std::uint64_t at) {
    return little ? byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24
                  : byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
  };
  const auto within = [&](std::uint64_t at, std::uint64_t length) {
    return at <= size && length <= size - at;
  };
  const std::uint64_t count = word(8);
  const std::uint64_t originals = word(12);
  const std::uint64_t translations = word(16);
  const std::uint64_t hash_size = word(20);
  const std::uint64_t hash = word(24);
  if (!within(originals, 8 * count) || !within(translations, 8 * count) ||
      !within(hash, 4 * hash_size))
    return false;
  for (const std::uint64_t table : {originals, translations})
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t length = word(table + 8 * i);
      const std::uint64_t at = word(table + 8 * i + 4);
      if (!within(at, length + 1) || bytes[at + length] != '\0') return false;
    }
  for (std::uint64_t i = 0; i < hash_size; ++i)
    if (word(hash + 4 * i) > count) return false;
  return true;
}

// Whether every catalogue of the domain in `folder` (LANGUAGE/LC_MESSAGES/)
// can be read whole.
bool whole_catalogues(const std::filesystem::path& folder) {
  std::error_code failed;
  for (std::filesystem::directory_iterator language(folder, failed), end;
       !failed && language != end; language.increment(failed)) {
    std::ifstream file(language->path() / "LC_MESSAGES" / (std::string(domain) + ".mo"),
                       std::ios::binary);
    if (!file) continue;
    if (!whole_catalogue(std::string(std::istreambuf_iterator<char>(file), {}))) return false;
  }
  return true;
}
}  // namespace
#endif

void use_locale_messages() {
#ifdef HAS_GETTEXT
  // Not LC_ALL: numbers keep the "C" locale's decimal point in any language.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  // BIN/LOCALE_FROM_BIN, as installed and in the build tree alike; without
  // /proc the C library's own folder.
  std::string executable(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", executable.data(), executable.size());
  if (length <= 0 || static_cast<std::size_t>(length) == executable.size()) return;
  executable.resize(static_cast<std::size_t>(length));
  const std::string folder = executable.substr(0, executable.rfind('/') + 1);
  english_only = !whole_catalogues(folder + LOCALE_FROM_BIN);
  bindtextdomain(domain, (folder + LOCALE_FROM_BIN).c_str());
#endif
}

const char* translated(const char* text) {
#ifdef HAS_GETTEXT
  return english_only ? text : dgettext(domain, text);
#else
  return text;
#endif
}

std::string filled(std::string_view pattern, std::initializer_list<std::string_view> values) {
  return filled(pattern, std::span<const std::string_view>(values.begin(), values.size()));
}

std::string filled(std::string_view pattern, std::span<const std::string_view> values) {
  std::string text;
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    const bool placeholder = at + 2 < pattern.size() && pattern[at] == '{' &&
                             pattern[at + 1] >= '1' && pattern[at + 1] <= '9' &&
                             pattern[at + 2] == '}';
    const auto index = placeholder ? static_cast<std::size_t>(pattern[at + 1] - '1') : 0;
    if (placeholder && index < values.size()) {
      text.append(values[index]);
      at += 2;
    } else {
      text += pattern[at];
    }
  }
  return text;
}

}  // namespace lab
