// Messages in the language of the user's locale, from the gridmc catalogue
// (gettext). Only a tool that asks for its locale's messages gets them: the
// others, and systems without gettext, write the English of the source.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace lab {

// Takes the language (LC_MESSAGES) and the character set (LC_CTYPE) from the
// environment, and the catalogues from beside the executable.
void use_locale_messages();

// Marks a message for the catalogue where it is written, to be translated
// where it is used.
constexpr const char* marked(const char* text) { return text; }

// The text in the locale's language, where the catalogue has it.
const char* translated(const char* text);

// The pattern with {1}, {2}, ... replaced by the values, so that a
// translation may put them in another order.
std::string filled(std::string_view pattern, std::span<const std::string_view> values);
std::string filled(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace lab
