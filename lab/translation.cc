#include "lab/translation.h"

#include <clocale>  // also names the C library, for the test below

#if defined(__GLIBC__) && __has_include(<libintl.h>)
#include <libintl.h>
#include <unistd.h>
#define HAS_GETTEXT 1
#endif

namespace lab {

#ifdef HAS_GETTEXT
namespace {
const char domain[] = "gridmc";
}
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
  bindtextdomain(domain, (folder + LOCALE_FROM_BIN).c_str());
#endif
}

const char* translated(const char* text) {
#ifdef HAS_GETTEXT
  return dgettext(domain, text);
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
