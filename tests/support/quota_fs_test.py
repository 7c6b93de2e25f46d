#!/usr/bin/env python3
"""The quota file system's disk (quota_fs.c) unlinks as a disk does: a file
unlinked while it is open, or just closed, is gone from its folder at once,
and what is open of it still reads. Environment: QUOTA_FS."""

import os
import unittest

import checks


class QuotaFs(unittest.TestCase):
    def test_a_file_unlinked_while_open_is_gone_and_still_reads(self):
        with checks.quota_fs_mounted(os.environ.get("QUOTA_FS")) as disk:
            journal = disk / "disk/journal"
            with open(journal, "w+b") as file:
                file.write(b"what the journal held")
                file.flush()
                os.unlink(journal)
                self.assertFalse(journal.exists())
                file.seek(0)
                self.assertEqual(file.read(), b"what the journal held")
            journal.write_bytes(b"a new journal")
            self.assertEqual(journal.read_bytes(), b"a new journal")


if __name__ == "__main__":
    checks.main()
