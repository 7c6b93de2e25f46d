#!/usr/bin/env python3
"""The class server's nicknames held to Python's own Unicode, which shares
no code with them. NicknameOracle: names made of every code point (alone,
after letters, among marks out of their canonical order) and the decomposed
forms of every character that has one go through class_nicknames
(tests/class/nicknames.cc); each key must be unicodedata.normalize("NFKC")
of str.casefold() of NFKC, each nickname taken NFKC of the name without its
end spaces, and every letter and digit must be taken on its own, every mark
after a letter. UnicodeTables: class/unicode_tables.h is what
class/unicode_tables.py writes.

Both need Python's Unicode to be the tables' version; UnicodeTables Perl's
too.

Environment: NICKNAMES, the class_nicknames program."""

import os
import re
import subprocess
import sys
import unicodedata
import unittest

import checks

TABLES = checks.SOURCE_DIR / "class/unicode_tables.h"
GENERATOR = checks.SOURCE_DIR / "class/unicode_tables.py"
TABLES_VERSION = re.search(r'version\[\] = "([\d.]+)"', TABLES.read_text(encoding="utf-8"))[1]

# Marks that show as nothing, which no name takes: the combining grapheme
# joiner, Khmer's inherent vowels, Mongolian's variation selectors and the
# variation selectors.
INVISIBLE_MARKS = {0x034F, 0x17B4, 0x17B5, 0x180B, 0x180C, 0x180D, 0x180F,
                   *range(0xFE00, 0xFE10), *range(0xE0100, 0xE01F0)}
# The blocks of symbols, whose letters and marks are symbols too (ª, ℂ, an
# arrow over a letter): Latin-1's, the marks for symbols, the letterlike
# symbols and number forms, the supplemental punctuation.
SYMBOLS = {*range(0x80, 0xC0), *range(0x20D0, 0x2190), *range(0x2E00, 0x2E80)}
# Letters that show as nothing: the Hangul fillers.
INVISIBLE_LETTERS = {0x115F, 0x1160, 0x3164, 0xFFA0}
MODIFIER = 0x02BC  # ʼ, a letter
NO_NAME = INVISIBLE_MARKS | SYMBOLS | INVISIBLE_LETTERS  # what no name holds


def nfkc(text):
    return unicodedata.normalize("NFKC", text)


def requires_tables_version():
    if unicodedata.unidata_version != TABLES_VERSION:
        raise unittest.SkipTest(f"Python's Unicode is {unicodedata.unidata_version}, the "
                                f"tables' {TABLES_VERSION}")


def is_letter(c):
    return unicodedata.category(chr(c))[0] == "L"


def is_letter_or_digit(character):
    return unicodedata.category(character)[0] == "L" or unicodedata.category(character) == "Nd"


def is_mark(c):
    return unicodedata.category(chr(c)) in ("Mn", "Mc")


class NicknameOracle(unittest.TestCase):
    def setUp(self):
        requires_tables_version()

    def test_every_code_point_is_normalised_and_keyed_as_unicode_says(self):
        code_points = [c for c in range(0x110000)
                       if not 0xD800 <= c <= 0xDFFF and c not in (0x09, 0x0A)]
        assigned = [c for c in code_points if unicodedata.category(chr(c)) not in ("Cn", "Co")]
        # The nearest letter before and after each code point, mostly one of
        # its own block, so of its script; and a modifier letter, ʼ, which
        # goes with any script, for the marks of a script without letters.
        before, after, letter = {}, {}, None
        for c in assigned:
            before[c], letter = letter, c if is_letter(c) else letter
        for c in reversed(assigned):
            after[c], letter = letter, c if is_letter(c) else letter
        names = [chr(c) for c in code_points]
        alone = len(names)  # the first names, each a code point alone
        for c in assigned:
            for base in (before[c], after[c], MODIFIER):
                if base is not None:
                    names.append(chr(base) + chr(c))
            # a grave, then a dot below: canonical order puts the dot first
            names.append(chr(c) + "\u0300\u0323")
            names.append(chr(before[c] or 0x61) + "\u0300" + chr(c))
            for form in ("NFD", "NFKD"):
                if (decomposed := unicodedata.normalize(form, chr(c))) != chr(c):
                    names.append(decomposed)
        # Hangul syllables compose by arithmetic: each jamo after a leading
        # consonant and after a syllable of two
        for c in [*range(0x1100, 0x1200), *range(0xA960, 0xA980), *range(0xD7B0, 0xD800)]:
            names += ["\u1100" + chr(c), "\uAC00" + chr(c)]
        result = subprocess.run([os.environ["NICKNAMES"]],
                                input=("\n".join(names) + "\n").encode(), capture_output=True,
                                check=True)
        answers = result.stdout.decode().split("\n")[:-1]
        self.assertEqual(len(answers), len(names))
        taken, wrong = set(), []
        for name, answer in zip(names, answers):
            sign, nickname, key = answer.split("\t")
            if key != nfkc(nfkc(name).casefold()):
                wrong.append(f"{ascii(name)}: key {ascii(key)}")
            if sign == "+":
                taken.add(name)
                if nickname != nfkc(name.strip(" ")):
                    wrong.append(f"{ascii(name)}: nickname {ascii(nickname)}")
        self.assertEqual(wrong[:20], [], f"{len(wrong)} wrong")

        # What a name must take, as Unicode's categories say: each letter and
        # decimal digit alone, each mark after a letter.
        missing = [f"{c:04X}" for c in assigned
                   if nfkc(chr(c)) == chr(c) and c not in NO_NAME and
                   (is_letter(c) or unicodedata.category(chr(c)) == "Nd") and chr(c) not in taken]
        missing += [f"{c:04X}" for c in assigned
                    if is_mark(c) and nfkc(chr(c)) == chr(c) and
                    c not in NO_NAME and
                    not any(base is not None and chr(base) + chr(c) in taken
                            for base in (before[c], after[c], MODIFIER))]
        self.assertEqual(missing, [])
        # And no more: alone only a letter or digit, and in any name, as typed
        # and as kept, only those, marks, spaces and . - ' _, none of them
        # invisible or a symbol.
        self.assertEqual([f"{ord(name):04X}" for name in names[:alone]
                          if name in taken and not is_letter_or_digit(name)], [])
        self.assertEqual([ascii(name) for name in taken for text in (name, nfkc(name))
                          if not all(is_letter_or_digit(c) or is_mark(ord(c)) or c in " .-'_"
                                     for c in text) or
                          any(ord(c) in NO_NAME for c in text)][:20],
                         [])
        print(f"{len(names)} names, {len(taken)} taken", file=sys.stderr)


class UnicodeTables(unittest.TestCase):
    def test_the_tables_are_what_the_generator_writes(self):
        requires_tables_version()
        checks.require("perl")
        perl = subprocess.run(["perl", "-MUnicode::UCD", "-e",
                               "print Unicode::UCD::UnicodeVersion()"],
                              capture_output=True, text=True, check=True).stdout
        if perl != TABLES_VERSION:
            raise unittest.SkipTest(f"Perl's Unicode is {perl}, the tables' {TABLES_VERSION}")
        written = subprocess.run([sys.executable, GENERATOR], capture_output=True, text=True,
                                 check=True).stdout
        self.assertTrue(written == TABLES.read_text(encoding="utf-8"),
                        "class/unicode_tables.h is not what class/unicode_tables.py writes")


if __name__ == "__main__":
    checks.main()
