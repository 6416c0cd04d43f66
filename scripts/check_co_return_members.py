#!/usr/bin/env python3
"""Fails on a coroutine that returns one of its object's data members as it stands.

With the installed QCoro, `co_return member_;` hands the promise a non-const lvalue, which its
`return_value(U&&)` moves from: the member is left empty after the first call. Return a copy
instead (`co_return std::string(member_);`), or `std::move(member_)` where moving is meant.

What counts as a data member, by the project's conventions: a name ending in "_", anything
reached through `this->` or a `self->` pointer, and what is reached from those through ".",
"->", "[...]", a leading "*" or the reference-returning `value()`, `front()`, `back()` and
`at(...)`. Members of local objects (`co_return result.value;`) are the coroutine's own and may
be moved.

Usage: check_co_return_members.py [FOLDER_OR_FILE ...]   (default: the project's sources)
Exit status 1 and one line per finding when any is found.
"""

import pathlib
import re
import sys

SOURCE_FOLDERS = ["app", "engine", "host", "plugins", "quillnet", "standin", "desktop", "tools",
                  "bench", "tests"]
SUFFIXES = {".cpp", ".h", ".hpp"}

IDENT = r"[A-Za-z_][A-Za-z0-9_]*"
# One step further into a member: a data member, an index, or a call that returns a reference.
STEP = rf"(?:\s*(?:\.|->)\s*{IDENT}|\s*\[[^\]]*\]|\s*\.\s*(?:value|front|back)\s*\(\s*\)|\s*\.\s*at\s*\([^()]*\))"
HEAD = rf"(?:\(\s*\*\s*this\s*\)\s*\.\s*{IDENT}|(?:this|self)\s*->\s*{IDENT}|{IDENT}_)"
MEMBER_LVALUE = re.compile(rf"^\*?\s*\(?\s*{HEAD}{STEP}*\s*\)?$")
CO_RETURN = re.compile(r"\bco_return\b([^;]*);", re.S)


def without_comments_and_texts(source):
    """The source with comments, string and character literals blanked (newlines kept)."""
    out = []
    i, n = 0, len(source)
    while i < n:
        c = source[i]
        if source.startswith("//", i):
            end = source.find("\n", i)
            end = n if end < 0 else end
            i = end
        elif source.startswith("/*", i):
            end = source.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * source.count("\n", i, end))
            i = end
        elif c in "\"'":
            raw = c == '"' and i > 0 and source[i - 1] == "R"
            if raw:
                delimiter_end = source.find("(", i)
                closing = ")" + source[i + 1:delimiter_end] + '"'
                end = source.find(closing, delimiter_end)
                end = n if end < 0 else end + len(closing)
            else:
                end = i + 1
                while end < n and source[end] != c:
                    end += 2 if source[end] == "\\" else 1
                end = min(end + 1, n)
            out.append(c + " " + c + "\n" * source.count("\n", i, end))
            i = end
        else:
            out.append(c)
            i += 1
    return "".join(out)


def findings(path):
    text = without_comments_and_texts(path.read_text(encoding="utf-8", errors="replace"))
    for match in CO_RETURN.finditer(text):
        expression = " ".join(match.group(1).split())
        if expression and MEMBER_LVALUE.match(expression):
            line = text.count("\n", 0, match.start()) + 1
            yield line, expression


def source_files(arguments, root):
    places = [pathlib.Path(a) for a in arguments] or [root / f for f in SOURCE_FOLDERS]
    for place in places:
        if place.is_file():
            yield place
        elif place.is_dir():
            yield from sorted(p for p in place.rglob("*")
                              if p.suffix in SUFFIXES and "build" not in p.parts)


def main(arguments):
    root = pathlib.Path(__file__).resolve().parent.parent
    found = 0
    for path in source_files(arguments, root):
        for line, expression in findings(path):
            found += 1
            print(f"{path}:{line}: co_return of a data member moves it out: "
                  f"co_return {expression}; (return a copy)")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
