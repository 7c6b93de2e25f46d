#!/usr/bin/env python3
"""The table of faults stays true to the sources, to the model and to
HACKING.md: every line a fault changes stands once in its file, so that
plant_faults.py can plant it; every second listed for a rounding fault
shows it in the model; and HACKING.md shows the table as plant_faults.py
--table writes it."""

import unittest

import checks
import faults
import find_seeds
import model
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

    def test_every_rounding_faults_seconds_show_it_in_the_model(self):
        # The model's variant of the fault prints other bytes there.
        for generator in ("glibc", "msvcrt", "musl"):
            model.GENERATOR = generator
            for fault in faults.ROUNDING:
                program = "markov_exp" if fault.name.startswith("markov") else "disc_table"
                finder, _ = find_seeds.FINDERS[program]
                variant = fault.name.split(": ", 1)[1]
                for seed in fault.seeds[generator]:
                    with self.subTest(generator=generator, fault=fault.name, seed=seed):
                        self.assertIn(variant, finder(seed, [variant]))
        model.GENERATOR = "glibc"

    def test_hacking_shows_the_table(self):
        hacking = (checks.SOURCE_DIR / "HACKING.md").read_text(encoding="utf-8")
        for table in plant_faults.table().split("\n\n"):
            with self.subTest(table=table.split("\n")[0]):
                self.assertTrue(table.strip() + "\n" in hacking,
                                "write it anew with: python3 tests/faults/plant_faults.py --table")


if __name__ == "__main__":
    checks.main()
