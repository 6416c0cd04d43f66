#!/usr/bin/env python3
"""The text generator refuses table files that would lose a text.

    generator_test.py GENERATOR TABLES_DIR REGIONS_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

GENERATOR, TABLES, REGIONS = sys.argv[1:4]


class Generator(unittest.TestCase):
    def run_on(self, tables_dir, out_dir):
        return subprocess.run(
            [sys.executable, GENERATOR, "--tables", tables_dir, "--regions", REGIONS,
             "--out", out_dir],
            capture_output=True, text=True)

    def test_a_key_written_twice_stops_the_build_with_the_table_and_key_named(self):
        with tempfile.TemporaryDirectory() as work:
            tables = os.path.join(work, "tables")
            shutil.copytree(TABLES, tables)
            path = os.path.join(tables, "de.json")
            with open(path, encoding="utf-8") as f:
                text = f.read()
            # A second "signIn" after the first line: a JSON reader keeps only the last one.
            with open(path, "w", encoding="utf-8") as f:
                f.write(text.replace("{\n", '{\n  "signIn": "Anmelden (alt)",\n', 1))
            result = self.run_on(tables, os.path.join(work, "out"))
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("de.json", result.stderr)
            self.assertIn("duplicate key 'signIn'", result.stderr)

    def test_the_tables_as_checked_in_generate(self):
        with tempfile.TemporaryDirectory() as work:
            result = self.run_on(TABLES, work)
            self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
