#!/usr/bin/env python3
"""What scripts/check_co_return_members.py finds, and what it lets pass."""

import importlib.util
import pathlib
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
SCRIPT = HERE.parent.parent / "scripts" / "check_co_return_members.py"
spec = importlib.util.spec_from_file_location("check_co_return_members", SCRIPT)
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)

MOVES_A_MEMBER = [
    "co_return answer_;",
    "co_return  answer_ ;",
    "co_return (answer_);",
    "co_return *answer_;",
    "co_return answer_.value();",
    "co_return table_[key];",
    "co_return table_.at(key);",
    "co_return state_.entries.front();",
    "co_return this->answer;",
    "co_return self->answer;",
    "co_return self->cache_->entry;",
    "co_return (*this).answer;",
    "co_return\n        answer_;",
]

LEAVES_MEMBERS_ALONE = [
    "co_return;",
    "co_return answer;",
    "co_return result.value;",
    "co_return std::optional<std::string>(answer_);",
    "co_return std::move(answer_);",
    "co_return answer_.size();",
    "co_return count_ + 1;",
    "co_return answered_ && ready_;",
    "co_return bool(access_);",
    "co_return f(answer_);",
    "// co_return answer_;",
    "/* co_return answer_; */",
    'log("co_return answer_;");',
]


def findings_in(statement):
    with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as source:
        source.write("QCoro::Task<int> Thing::get() {\n    " + statement + "\n}\n")
        path = pathlib.Path(source.name)
    try:
        return list(check.findings(path))
    finally:
        path.unlink()


class CoReturnCheck(unittest.TestCase):
    def test_finds_every_member_returned_as_it_stands(self):
        for statement in MOVES_A_MEMBER:
            with self.subTest(statement=statement):
                self.assertEqual(len(findings_in(statement)), 1)

    def test_lets_copies_locals_and_values_pass(self):
        for statement in LEAVES_MEMBERS_ALONE:
            with self.subTest(statement=statement):
                self.assertEqual(findings_in(statement), [])

    def test_names_the_line(self):
        self.assertEqual(findings_in("co_return answer_;")[0][0], 2)


if __name__ == "__main__":
    unittest.main()
