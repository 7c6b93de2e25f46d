#!/usr/bin/env python3
"""The table of faults stays true to the sources and to HACKING.md: every
line a fault changes stands once in its file, so that plant_faults.py can
plant it, and HACKING.md shows the table as plant_faults.py --table writes
it."""

import unittest

import checks
import faults
import plant_faults


class Table(unittest.TestCase):
    def test_every_fault_can_be_planted(self):
        for fault in faults.FAULTS:
            text = (checks.SOURCE_DIR / fault.file).read_text(encoding="utf-8")
            for line, _ in fault.edits:
                with self.subTest(fault=fault.name, line=line):
                    self.assertEqual(text.count(line), 1)

    def test_every_rounding_fault_has_seconds_for_every_generator(self):
        for fault in faults.ROUNDING:
            with self.subTest(fault=fault.name):
                self.assertEqual(sorted(fault.seeds), ["glibc", "msvcrt", "musl"])
                self.assertTrue(all(fault.seeds.values()))

    def test_hacking_shows_the_table(self):
        hacking = (checks.SOURCE_DIR / "HACKING.md").read_text(encoding="utf-8")
        for table in plant_faults.table().split("\n\n"):
            with self.subTest(table=table.split("\n")[0]):
                self.assertTrue(table.strip() + "\n" in hacking,
                                "write it anew with: python3 tests/faults/plant_faults.py --table")


if __name__ == "__main__":
    checks.main()
