#!/usr/bin/env python3
"""Writes the region-name data files (data/<table>.json) from CLDR's JSON release.

Run once by hand when the region names are to follow another CLDR release; the
output is checked in and the build reads only that. Usage:

    npm pack cldr-localenames-full@46.0.0 && tar xzf cldr-localenames-full-46.0.0.tgz
    python3 generate_region_data.py package/main

The release is 46.0.0: it writes TR as "Türkiye" with the variant "Turkey",
gives NZ the variant "Aotearoa New Zealand", names CQ ("Sark") in English only,
and is the first with the Vietnamese short form of UN ("LHQ"). Debian's ICU
carries older names, so the app does not take region names from ICU.
"""
import json
import os
import sys

CLDR_RELEASE = "46.0.0"

# Region-name table -> CLDR locale folder. Simplified Chinese is CLDR's "zh".
TABLES = {
    "ar": "ar", "bn": "bn", "de": "de", "en": "en", "es": "es", "fa": "fa",
    "fil": "fil", "fr": "fr", "hi": "hi", "id": "id", "it": "it", "ja": "ja",
    "jv": "jv", "km": "km", "ko": "ko", "ms": "ms", "my": "my", "pt": "pt",
    "ru": "ru", "ta": "ta", "te": "te", "th": "th", "tr": "tr", "ur": "ur",
    "vi": "vi", "zh_SG": "zh", "zh": "zh-Hant",
}

# The UN M.49 world regions that CLDR names, in this order before the territories.
WORLD_REGIONS = [
    "001", "002", "003", "005", "009", "011", "013", "014", "015", "017", "018",
    "019", "021", "029", "030", "034", "035", "039", "053", "054", "057", "061",
    "142", "143", "145", "150", "151", "154", "155", "202", "419",
]


def territories(main_dir, locale):
    path = os.path.join(main_dir, locale, "territories.json")
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    return data["main"][locale]["localeDisplayNames"]["territories"]


def table_for(names):
    two_letter = sorted(k for k in names if len(k) == 2 and k.isalpha() and k.isupper())
    rows = {}
    for code in WORLD_REGIONS + two_letter:
        if code not in names:
            continue
        row = {"name": names[code]}
        if code + "-alt-short" in names:
            row["short"] = names[code + "-alt-short"]
        if code + "-alt-variant" in names:
            row["variant"] = names[code + "-alt-variant"]
        rows[code] = row
    return rows


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: generate_region_data.py <cldr-localenames-full>/main")
    out_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
    os.makedirs(out_dir, exist_ok=True)
    for table, locale in TABLES.items():
        rows = table_for(territories(sys.argv[1], locale))
        # One region per line, so that a change of release reads well in a diff.
        lines = [f"  {json.dumps(code)}: {json.dumps(row, ensure_ascii=False)}" for code, row in rows.items()]
        with open(os.path.join(out_dir, table + ".json"), "w", encoding="utf-8") as f:
            f.write('{\n "cldr": "%s",\n "regions": {\n' % CLDR_RELEASE)
            f.write(",\n".join(lines))
            f.write("\n }\n}\n")
        print(f"{table}: {len(rows)} regions")


if __name__ == "__main__":
    main()
