#!/usr/bin/env python3
"""The exit codes the README's table lists and those the man page's EXIT STATUS lists are the same.

  exit_codes_check.py README.md zingos.6    fails, naming the codes only one of them has
  exit_codes_check.py --self-test           checks that the comparison catches a difference

A code is a number or a text entry ("killed by the signal"); a row or entry may name several numbers,
and a number may appear in more than one: only which codes are there is compared."""
import re
import sys


def entry_codes(tag):
    """The codes of one table cell or man page tag: its numbers, or its text as a whole."""
    words = tag.replace(",", " ").split()
    return set(words) if words and all(w.isdigit() for w in words) else {" ".join(words)}


def readme_codes(text):
    """The first column of the table under the header row "| code | when |"."""
    lines = text.split("\n")
    start = next((i for i, line in enumerate(lines) if re.match(r"\|\s*code\s*\|\s*when\s*\|", line)), None)
    if start is None:
        raise ValueError("README: no table with the header | code | when |")
    codes = set()
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        codes |= entry_codes(line.split("|")[1].replace("`", ""))
    return codes


def man_codes(text):
    """The tag after each .TP of the EXIT STATUS section."""
    section = re.search(r"^\.SH EXIT STATUS\n(.*?)(^\.SH |\Z)", text, re.M | re.S)
    if not section:
        raise ValueError("man page: no EXIT STATUS section")
    lines = section.group(1).split("\n")
    codes = set()
    for i, line in enumerate(lines[:-1]):
        if line == ".TP":
            tag = re.sub(r"^\.[A-Z]+\s*", "", lines[i + 1])
            codes |= entry_codes(tag.replace('"', "").replace("\\-", "-"))
    return codes


def differences(readme, man):
    only_readme, only_man = readme_codes(readme) - man_codes(man), man_codes(man) - readme_codes(readme)
    return [f"only in the {where}: {', '.join(sorted(codes))}"
            for where, codes in (("README", only_readme), ("man page", only_man)) if codes]


README = """The exit codes:

| code | when |
|---|---|
| 0 | the show ran |
| 2, 5, 101 | a file operation failed |
| 100, 200 | `-d` without a directory |
| killed by the signal | any other fatal signal |

## Next
| 7 | not a table of codes |
"""
MAN = """.SH EXIT STATUS
.TP
.B 0
The show ran.
.TP
.B 100
.B \\-d
was the last argument.
.TP
.B 200
The directory.
.TP
.BR 2 ", " 5 ", " 101
A file operation failed.
.TP
.I killed by the signal
A fatal signal.
.SH ENVIRONMENT
.TP
.B 7
not a code
"""


def self_test():
    cases = [  # name, README, man page, what the check must report
        ("the same codes, grouped differently", README, MAN, []),
        ("a code missing from the README's table", README.replace("| 2, 5, 101 |", "| 2, 101 |"), MAN,
         ["only in the man page: 5"]),
        ("a code the man page adds", README, MAN.replace('", " 101\n', '", " 101 ", " 103\n'),
         ["only in the man page: 103"]),
        ("a code the man page lacks", README, MAN.replace(".TP\n.B 200\n", ""), ["only in the README: 200"]),
        ("a text entry worded differently", README, MAN.replace("killed by the signal", "killed by a signal"),
         ["only in the README: killed by the signal", "only in the man page: killed by a signal"]),
    ]
    failures = 0
    for name, readme, man, expected in cases:
        got = differences(readme, man)
        if got != expected:
            failures += 1
            print(f"FAILED: {name}: {got}, not {expected}")
    for name, readme, man in (("README without its table", "no table", MAN),
                              ("man page without EXIT STATUS", README, ".SH NAME\n")):
        try:
            differences(readme, man)
            failures += 1
            print(f"FAILED: {name} was taken")
        except ValueError:
            pass
    return 1 if failures else 0


def main(argv):
    if argv == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[0], encoding="utf-8") as readme, open(argv[1], encoding="utf-8") as man:
        found = differences(readme.read(), man.read())
    for line in found:
        print(f"{argv[0]} and {argv[1]} disagree on the exit codes: {line}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
