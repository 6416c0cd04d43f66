#!/usr/bin/env python3
"""Turns the message tables and the region-name data into C++ sources.

Run by the build (app/texts/CMakeLists.txt); needs only Python's standard library.

    generate_texts.py --tables DIR --regions DIR --out DIR

Writes into OUT/texts/: app_localizations.h (the catalog class with one member
per message), app_localizations_members.cpp, message_table_<code>.cpp (the
texts of one table, cut into fixed pieces and argument slots) and
region_names_<code>.cpp (the region names of one table, as a block of characters
and records of offsets into it).
A table that the build cannot turn into code (a missing, unknown or duplicate
key, an unknown placeholder, an empty text, a malformed plural) stops the build
with the table and key named.
"""
import argparse
import json
import os
import re
import sys

TABLES = ["ar", "bn", "de", "en", "es", "fa", "fil", "fr", "hi", "id", "it", "ja", "jv", "km",
          "ko", "ms", "my", "pt", "ru", "ta", "te", "th", "tr", "ur", "vi", "zh_SG", "zh"]
# A table that may leave keys out; each one it leaves out takes the parent's text.
INHERITS = {"zh_SG": "zh"}
PLURAL_FORMS = ["zero", "one", "two", "few", "many", "other"]
# Message keys that are C++ keywords get a trailing underscore as member names.
CPP_RESERVED = {"and", "and_eq", "bitand", "bitor", "compl", "not", "not_eq", "or", "or_eq",
                "xor", "xor_eq", "continue", "default", "delete", "new", "private", "public",
                "protected", "this", "class", "switch", "case", "break", "return", "template",
                "typename", "operator", "register", "union", "struct", "enum", "namespace",
                "friend", "virtual", "explicit", "export", "extern", "static", "const", "volatile",
                "inline", "throw", "try", "catch", "goto", "do", "while", "for", "if", "else",
                "auto", "bool", "char", "int", "long", "short", "float", "double", "void",
                "signed", "unsigned", "true", "false", "sizeof", "typedef", "using", "mutable",
                "concept", "requires", "module", "import"}

# Every generated table is declared constinit: without it GCC 12 fills arrays of string_views
# by code when the library loads, and the catalog and the region names must cost nothing
# until they are used.

PLACEHOLDER = re.compile(r"\{([A-Za-z][A-Za-z0-9]*)\}")


class TableError(Exception):
    pass


def unique_keys(pairs):
    """A key written twice would silently lose one of its texts, so it is an error."""
    out = {}
    for key, value in pairs:
        if key in out:
            raise ValueError(f"duplicate key '{key}'")
        out[key] = value
    return out


def load_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f, object_pairs_hook=unique_keys)
    except (OSError, ValueError) as e:
        raise TableError(f"{path}: {e}")


def member_name(key):
    return key + "_" if key in CPP_RESERVED else key


def parse_params(key, definition):
    params = []
    for item in definition.get("params", []):
        name, _, kind = item.partition(":")
        if kind not in ("int", "text") or not name:
            raise TableError(f"catalog.json: {key}: parameter '{item}' must be name:int or name:text")
        params.append((name, kind))
    if definition.get("plural") and params != [("count", "int")]:
        raise TableError(f"catalog.json: {key}: a plural message takes exactly count:int")
    return params


def split_pieces(where, text, params, constants):
    """Cuts a text into literal pieces and argument slots: [(literal, arg_index)]."""
    if not isinstance(text, str) or text == "":
        raise TableError(f"{where}: the text must be a non-empty string")
    names = [name for name, _ in params]
    pieces = []
    pos = 0
    for m in PLACEHOLDER.finditer(text):
        literal = text[pos:m.start()]
        name = m.group(1)
        if name in names:
            if literal:
                pieces.append((literal, -1))
            pieces.append(("", names.index(name)))
        elif name in constants:
            pieces.append((literal + constants[name], -1))
        else:
            raise TableError(f"{where}: unknown placeholder {{{name}}}")
        pos = m.end()
    if pos < len(text):
        pieces.append((text[pos:], -1))
    merged = []
    for literal, arg in pieces:
        if arg < 0 and merged and merged[-1][1] < 0:
            merged[-1] = (merged[-1][0] + literal, -1)
        else:
            merged.append((literal, arg))
    rest = PLACEHOLDER.sub("", text)
    if "{" in rest or "}" in rest:
        raise TableError(f"{where}: a brace that is not part of a placeholder")
    return merged


def entry_of(where, value, definition, params, constants):
    if definition.get("plural"):
        if not isinstance(value, dict) or "other" not in value:
            raise TableError(f"{where}: a plural message is an object of forms with an 'other' form")
        forms = {}
        for form, text in value.items():
            if form not in PLURAL_FORMS:
                raise TableError(f"{where}: unknown plural form '{form}'")
            forms[form] = split_pieces(f"{where}.{form}", text, params, constants)
        return forms
    return {"other": split_pieces(where, value, params, constants)}


def load_tables(tables_dir, constants):
    catalog = load_json(os.path.join(tables_dir, "catalog.json"))["messages"]
    definitions = {key: (definition, parse_params(key, definition)) for key, definition in catalog.items()}
    raw = {code: load_json(os.path.join(tables_dir, code + ".json")) for code in TABLES}
    entries = {}
    for code in TABLES:
        table = raw[code]
        for key in table:
            if key not in definitions:
                raise TableError(f"{code}.json: unknown key '{key}'")
        entries[code] = {}
        for key, (definition, params) in definitions.items():
            if key in table:
                entries[code][key] = entry_of(f"{code}.json: {key}", table[key], definition, params, constants)
            elif code not in INHERITS:
                raise TableError(f"{code}.json: missing key '{key}'")
    for code, parent in INHERITS.items():
        for key in definitions:
            entries[code].setdefault(key, entries[parent][key])
    return definitions, entries


def cpp_string(text):
    out = []
    for ch in text:
        if ch == '"':
            out.append('\\"')
        elif ch == "\\":
            out.append("\\\\")
        elif ch == "\n":
            out.append("\\n")
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append("\\%03o" % ord(ch))
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


HEADER_TOP = """// Generated by app/texts/generate_texts.py from app/texts/tables; do not edit.
#pragma once

#include "texts/message_data.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace corvalin::texts {

// The message catalog: one member per message of the language tables. A plain
// message is a text; a message with parameters builds its text from the
// arguments (integers in ASCII digits, texts unchanged); a plural message picks
// its form by the count and the plural rules of the table's language.
class AppLocalizations {
public:
  // The table of one of the codes of languageTableCodes(), or none.
  static std::unique_ptr<AppLocalizations> forTable(std::string_view tableCode);

  // The canonical code of the table ("de", "zh_SG"); plural selection reads it.
  const std::string &localeName() const { return localeName_; }

  // Builds any message by its id, for callers that pick messages at run time
  // (review tools, tests). Arguments in the order of the message's parameters.
  std::string format(MessageId id, std::span<const MessageArgument> args) const;

"""

HEADER_BOTTOM = """
private:
  AppLocalizations(std::string localeName, const detail::TableData &data);

  std::string_view plain(MessageId id) const;
  std::string build(MessageId id, std::initializer_list<MessageArgument> args) const;
  std::string plural(MessageId id, std::int64_t count) const;

  std::string localeName_;
  const detail::TableData *data_;
};

} // namespace corvalin::texts
"""


def generate_header(definitions):
    lines = [HEADER_TOP]
    for key, (definition, params) in definitions.items():
        member = member_name(key)
        if not params:
            lines.append(f"  std::string_view {member}() const;\n")
        else:
            args = ", ".join(
                f"std::int64_t {name}" if kind == "int" else f"std::string_view {name}" for name, kind in params)
            lines.append(f"  std::string {member}({args}) const;\n")
    lines.append(HEADER_BOTTOM)
    return "".join(lines)


def generate_message_ids(definitions):
    lines = ["// Generated by app/texts/generate_texts.py from app/texts/tables; do not edit.\n",
             "#pragma once\n\n#include <cstddef>\n#include <cstdint>\n\n",
             "namespace corvalin::texts {\n\n",
             "// One id per message of the catalog, in the order of catalog.json.\n",
             "enum class MessageId : std::uint16_t {\n"]
    for key in definitions:
        lines.append(f"  {member_name(key)},\n")
    lines.append("};\n\n")
    lines.append(f"inline constexpr std::size_t kMessageCount = {len(definitions)};\n\n")
    lines.append("} // namespace corvalin::texts\n")
    return "".join(lines)


def generate_members(definitions):
    lines = ["// Generated by app/texts/generate_texts.py from app/texts/tables; do not edit.\n",
             '#include "texts/app_localizations.h"\n\n',
             "namespace corvalin::texts {\n\n"]
    for key, (definition, params) in definitions.items():
        member = member_name(key)
        mid = f"MessageId::{member}"
        if not params:
            lines.append(f"std::string_view AppLocalizations::{member}() const {{ return plain({mid}); }}\n")
            continue
        args = ", ".join(
            f"std::int64_t {name}" if kind == "int" else f"std::string_view {name}" for name, kind in params)
        lines.append(f"std::string AppLocalizations::{member}({args}) const {{\n")
        if definition.get("plural"):
            lines.append(f"  return plural({mid}, count);\n}}\n")
        else:
            call = ", ".join(f"MessageArgument({name})" for name, _ in params)
            lines.append(f"  return build({mid}, {{{call}}});\n}}\n")
    lines.append("\nnamespace detail {\n\n")
    lines.append("constinit const MessageInfo kMessageInfos[kMessageCount] = {\n")
    for key, (definition, params) in definitions.items():
        kind = "MessageKind::plural" if definition.get("plural") else (
            "MessageKind::builder" if params else "MessageKind::plain")
        names = ", ".join(
            "{%s, %s}" % (cpp_string(n), "ParameterType::integer" if k == "int" else "ParameterType::text")
            for n, k in params)
        lines.append(f"    {{{cpp_string(key)}, {kind}, {len(params)}, {{{{{names}}}}}}},\n")
    lines.append("};\n\n} // namespace detail\n} // namespace corvalin::texts\n")
    return "".join(lines)


class TextBlock:
    """The characters of one generated table: every text is stored once, and a text is
    found again by its byte offset and UTF-8 length."""

    def __init__(self):
        self.texts = []
        self.size = 0
        self.offsets = {}

    def add(self, text):
        """The (offset, length) of the text in the block, adding it if it is new."""
        length = len(text.encode("utf-8"))
        if text not in self.offsets:
            self.offsets[text] = self.size
            self.texts.append(text)
            self.size += length
        return self.offsets[text], length

    def lines(self):
        return text_block_lines("".join(self.texts))


def text_block_lines(text, width=96):
    """The table's characters as adjacent string literals of about `width` characters each."""
    lines, chunk = [], ""
    for ch in text:
        chunk += ch
        if len(chunk) >= width:
            lines.append(cpp_string(chunk))
            chunk = ""
    if chunk or not lines:
        lines.append(cpp_string(chunk))
    return lines


def generate_table(code, definitions, entries):
    """One table as a block of characters plus arrays of offsets: no pointers, so nothing is
    relocated when the program loads. Equal texts share their characters."""
    ident = code.replace("-", "_")
    block = TextBlock()
    pieces = []        # (offset, length, argument)
    plural_forms = []  # (first, count)
    rows = []          # (first, count, plural index or -1)

    def add_form(form):
        first = len(pieces)
        for literal, argument in form:
            pieces.append((*block.add(literal), argument))
        return first, len(pieces) - first

    for key in definitions:
        forms = entries[key]
        other = add_form(forms["other"])
        plural = -1
        if len(forms) > 1:
            plural = len(plural_forms)
            for form in PLURAL_FORMS[:-1]:
                plural_forms.append(add_form(forms[form]) if form in forms else (0, 0))
        rows.append((other[0], other[1], plural))

    lines = ["// Generated by app/texts/generate_texts.py from app/texts/tables; do not edit.\n",
             '#include "texts/message_data.h"\n\n',
             "namespace corvalin::texts::detail {\nnamespace {\n\n",
             "constexpr char kText[] =\n"]
    lines.extend(f"    {literal}\n" for literal in block.lines())
    lines.append("    ;\n\nconstexpr Piece kPieces[] = {\n")
    lines.extend(f"    {{{offset}, {length}, {argument}}},\n" for offset, length, argument in pieces)
    lines.append("};\n\nconstexpr Form kPluralForms[] = {\n")
    lines.extend(f"    {{{first}, {count}}},\n" for first, count in plural_forms)
    if not plural_forms:
        lines.append("    {0, 0},\n")
    lines.append("};\n\nconstexpr MessageEntry kEntries[] = {\n")
    lines.extend(f"    {{{{{first}, {count}}}, {plural}}},\n" for first, count, plural in rows)
    lines.append("};\n\n} // namespace\n\n")
    lines.append(f"extern const TableData kTable_{ident};\n")
    lines.append(f"constinit const TableData kTable_{ident}{{{cpp_string(code)}, kText, kPieces, "
                 "kEntries, kPluralForms};\n\n")
    lines.append("} // namespace corvalin::texts::detail\n")
    return "".join(lines)


def generate_table_index():
    lines = ["// Generated by app/texts/generate_texts.py from app/texts/tables; do not edit.\n",
             '#include "texts/message_data.h"\n\n',
             "namespace corvalin::texts::detail {\n\n"]
    for code in TABLES:
        lines.append(f"extern const TableData kTable_{code};\n")
    lines.append("\nconstinit const TableData *const kLanguageTables[kLanguageTableCount] = {\n")
    for code in TABLES:
        lines.append(f"    &kTable_{code},\n")
    lines.append("};\n\n")
    # The one list of table codes; the region names are indexed by position in it too.
    lines.append("constinit const std::string_view kLanguageTableCodes[kLanguageTableCount] = {\n")
    for code in TABLES:
        lines.append(f"    {cpp_string(code)},\n")
    lines.append("};\n\n} // namespace corvalin::texts::detail\n")
    return "".join(lines)


def load_regions(regions_dir):
    tables = {}
    for code in TABLES:
        data = load_json(os.path.join(regions_dir, code + ".json"))["regions"]
        for region, row in data.items():
            if not row.get("name"):
                raise TableError(f"regions/{code}.json: {region} has no name")
            # The generated tables mark an absent short or variant name by an empty range.
            for field in ("short", "variant"):
                if field in row and not (isinstance(row[field], str) and row[field]):
                    raise TableError(f"regions/{code}.json: {region} has an empty {field} name")
        tables[code] = data
    return tables


def generate_regions(code, rows):
    """One table of region names as a block of characters plus records of offsets, like the
    message tables: nothing in it is relocated when the program loads."""
    block = TextBlock()
    records = []
    for region, row in rows.items():
        ranges = [block.add(region), block.add(row["name"])]
        # An empty range is an absent name: load_regions refuses empty ones.
        ranges.extend(block.add(row[field]) if field in row else (0, 0) for field in ("short", "variant"))
        records.append(ranges)

    lines = ["// Generated by app/texts/generate_texts.py from app/texts/regions/data; do not edit.\n",
             '#include "texts/region_data.h"\n\n',
             "namespace corvalin::texts::detail {\nnamespace {\n\n",
             "constexpr char kText[] =\n"]
    lines.extend(f"    {literal}\n" for literal in block.lines())
    lines.append("    ;\n\nconstexpr PackedRegion kRows[] = {\n")
    for ranges in records:
        lines.append("    {" + ", ".join(f"{{{offset}, {length}}}" for offset, length in ranges) + "},\n")
    lines.append("};\n\n} // namespace\n\n")
    lines.append(f"extern const RegionTableData kRegionTable_{code};\n")
    lines.append(f"constinit const RegionTableData kRegionTable_{code}{{kText, kRows}};\n\n")
    lines.append("} // namespace corvalin::texts::detail\n")
    return "".join(lines)


def generate_region_index():
    lines = ["// Generated by app/texts/generate_texts.py from app/texts/regions/data; do not edit.\n",
             '#include "texts/region_data.h"\n\n',
             "namespace corvalin::texts::detail {\n\n"]
    for code in TABLES:
        lines.append(f"extern const RegionTableData kRegionTable_{code};\n")
    lines.append("\nRegionTableData regionRows(std::size_t tableIndex) {\n  switch (tableIndex) {\n")
    for index, code in enumerate(TABLES):
        lines.append(f"  case {index}:\n    return kRegionTable_{code};\n")
    lines.append("  default:\n    return {};\n  }\n}\n\n} // namespace corvalin::texts::detail\n")
    return "".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tables", required=True)
    parser.add_argument("--regions", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    # Every text the caller fills in is a parameter (the support address comes from the
    # settings); no text is filled in by the build.
    constants = {}
    try:
        definitions, entries = load_tables(args.tables, constants)
        regions = load_regions(args.regions)
    except TableError as e:
        sys.exit(f"[texts] {e}")
    out = os.path.join(args.out, "texts")
    os.makedirs(out, exist_ok=True)
    write_if_changed(os.path.join(out, "message_ids.h"), generate_message_ids(definitions))
    write_if_changed(os.path.join(out, "app_localizations.h"), generate_header(definitions))
    write_if_changed(os.path.join(out, "app_localizations_members.cpp"), generate_members(definitions))
    write_if_changed(os.path.join(out, "message_tables.cpp"), generate_table_index())
    for code in TABLES:
        write_if_changed(os.path.join(out, f"message_table_{code}.cpp"), generate_table(code, definitions, entries[code]))
        write_if_changed(os.path.join(out, f"region_names_{code}.cpp"), generate_regions(code, regions[code]))
    write_if_changed(os.path.join(out, "region_tables.cpp"), generate_region_index())


if __name__ == "__main__":
    main()
