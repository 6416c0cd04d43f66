#!/usr/bin/env python3
"""The text generator refuses table files that would lose a text.

    generator_test.py GENERATOR TABLES_DIR REGIONS_DIR
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

GENERATOR, TABLES, REGIONS = sys.argv[1:4]


class Generator(unittest.TestCase):
    def run_on(self, tables_dir, out_dir, regions_dir=REGIONS):
        return subprocess.run(
            [sys.executable, GENERATOR, "--tables", tables_dir, "--regions", regions_dir,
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

    def test_an_empty_short_or_variant_name_stops_the_build(self):
        # The generated region tables write an absent name as an empty range, so an empty
        # one would turn into an absent one.
        for field in ("short", "variant"):
            with self.subTest(field=field), tempfile.TemporaryDirectory() as work:
                regions = os.path.join(work, "regions")
                shutil.copytree(REGIONS, regions)
                path = os.path.join(regions, "fr.json")
                with open(path, encoding="utf-8") as f:
                    data = json.load(f)
                data["regions"]["HK"][field] = ""
                with open(path, "w", encoding="utf-8") as f:
                    json.dump(data, f, ensure_ascii=False)
                result = self.run_on(TABLES, os.path.join(work, "out"), regions)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("regions/fr.json: HK has an empty " + field + " name", result.stderr)

    def test_the_tables_as_checked_in_generate(self):
        with tempfile.TemporaryDirectory() as work:
            result = self.run_on(TABLES, work)
            self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
