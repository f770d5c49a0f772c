"""The kit README's code blocks against the snippet files they show.

Every program in kit/README.md is a file of kit/snippets that the check
compiles or runs; the README shows it whole, in a fenced block right after
a marker line naming it:

    <!-- snippet: first_card.c -->
    ```c
    ...the file, line for line...
    ```

Files rather than code cut out of the README, so that each snippet is a
plain source file that compilers, editors and the tests take as it is, and
the README cannot show code that no test saw. Line ends do not count (.cs
files are checked out with CRLF). A fenced block in a programming language
without a marker is refused; blocks of other kinds (text, console output)
and indented blocks (command lines) are free.

The troubleshooting table names, for each problem, what `zamrel doctor`
prints: --doctor-lines checks each line it quotes (a code span that starts
with the line's tag, "…" standing for what the tool fills in) against the
lines the tool's own text functions make (doctor_lines.cpp), and that every
row quotes one or says "All `[ok]`".

Usage: readme_snippets.py README SNIPPET_FOLDER    one line per snippet
       readme_snippets.py --self-test README SNIPPET_FOLDER DOCTOR_LINES
       readme_snippets.py --doctor-lines README DOCTOR_LINES
"""
import re
import sys
from pathlib import Path

MARKER = re.compile(r"^<!-- snippet: (\S+) -->$")
FENCE = re.compile(r"^```(\S*)\s*$")
# Languages whose blocks must be snippets.
CODE = {"c", "cpp", "cs", "csharp", "py", "python", "js", "javascript", "ts", "typescript",
        "sh", "bash", "shell", "pascal", "delphi", "vb", "vba", "vbnet"}


def read_blocks(text):
    """(marker name or None, language, block text, line number of the fence);
    a marker with no fenced block right under it gives (name, None, None,
    its line number)."""
    lines = text.split("\n")
    blocks, i = [], 0
    while i < len(lines):
        name = None
        marker = MARKER.match(lines[i])
        if marker:
            name = marker.group(1)
            i += 1
            if i == len(lines) or not FENCE.match(lines[i]):
                blocks.append((name, None, None, i))
                continue
        fence = FENCE.match(lines[i])
        if not fence:
            i += 1
            continue
        end = i + 1
        while end < len(lines) and lines[end] != "```":
            end += 1
        blocks.append((name, fence.group(1), "\n".join(lines[i + 1:end]) + "\n", i + 1))
        i = end + 1
    return blocks


def check(text, folder):
    """(names shown equal, problems)."""
    files = {p.name: p for p in sorted(Path(folder).iterdir()) if p.is_file()}
    same, problems, shown = [], [], {}
    for name, language, block, line in read_blocks(text):
        if name is None:
            if language.lower() in CODE:
                problems.append(f"README line {line}: a {language} block that is no snippet file "
                                f"(put it in {folder} and mark it <!-- snippet: NAME -->)")
            continue
        shown[name] = shown.get(name, 0) + 1
        if block is None:
            problems.append(f"{name}: README line {line}: the marker has no fenced block right under it")
        elif name not in files:
            problems.append(f"{name}: README line {line} shows a file that is not in {folder}")
        else:
            wanted = files[name].read_text(encoding="utf-8").replace("\r\n", "\n")
            if block == wanted:
                same.append(name)
            else:
                got, want = block.split("\n"), wanted.split("\n")
                at = next((k for k, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
                problems.append(f"{name}: README block (line {line}) differs from the file at its line {at + 1}")
    for name in files:
        if shown.get(name, 0) == 0:
            problems.append(f"{name}: in {folder} but not shown in the README")
        elif shown[name] > 1:
            problems.append(f"{name}: shown {shown[name]} times in the README")
    return same, problems


TAGS = ("[ok]", "[warn]", "[FAIL]", "[skip]")


def troubleshooting_rows(text):
    """(symptom cell, doctor cell) of each row of the troubleshooting table."""
    section = text[text.index("\n## Troubleshooting"):]
    section = section.split("\n## ", 2)[1]
    rows = []
    for line in section.split("\n"):
        if not line.startswith("| ") or line.startswith("| ---") or line.startswith("| symptom"):
            continue
        cells = [c.strip() for c in re.split(r"(?<!\\)\|", line)[1:-1]]
        rows.append((cells[0], cells[-1]))
    return rows


def quoted_doctor_lines(cell):
    """The code spans of a cell that quote a line of the doctor ("`[ok]`"
    alone is a tag, not a line)."""
    spans = [span.replace("\\|", "|") for span in re.findall(r"`([^`]+)`", cell)]
    return [span for span in spans
            if span.startswith("…") or any(span.startswith(tag + " ") for tag in TAGS)]


def check_doctor_lines(text, printed):
    """(number of lines checked, problems)."""
    problems, count = [], 0
    rows = troubleshooting_rows(text)
    if not rows:
        return 0, ["no troubleshooting table"]
    for symptom, cell in rows:
        row = re.sub(r"\*\*(.*?)\*\*.*", r"\1", symptom)
        quoted = quoted_doctor_lines(cell)
        if not quoted and "All `[ok]`" not in cell:
            problems.append(f"row \"{row}\": quotes no line of zamrel doctor and does not say All `[ok]`")
        for line in quoted:
            count += 1
            pattern = ".+".join(re.escape(piece) for piece in line.split("…"))
            if not any(re.fullmatch(pattern, p) for p in printed):
                problems.append(f"row \"{row}\": zamrel doctor prints no line like `{line}`")
    return count, problems


def self_test(text, folder, printed):
    """Each kind of fault put into a copy of the README must be noticed."""
    first = next(b for b in read_blocks(text) if b[0] and b[2])
    name, language, block, line = first
    lines = text.split("\n")
    changed = lines[:]
    changed[line] = changed[line] + " // changed"
    unmarked = text + "\n```python\nprint('hello')\n```\n"
    without_marker = "\n".join(l for l in lines if l != f"<!-- snippet: {name} -->")
    missing = text + "\n<!-- snippet: no_such_file.c -->\n```c\nint x;\n```\n"
    cases = [
        ("a changed line", "\n".join(changed), f"{name}: README block (line {line}) differs from the file at its line 1"),
        ("a code block without a marker", unmarked, "a python block that is no snippet file"),
        ("a file the README no longer shows", without_marker, f"{name}: in {folder} but not shown in the README"),
        ("a marker naming no file", missing, "no_such_file.c: README line"),
    ]
    cases.append(("a doctor line it does not print", text.replace("connection refused: nothing listens",
                                                                  "connection refused: nobody listens"),
                  "zamrel doctor prints no line like `[FAIL] port 127.0.0.1:10086: connection refused: nobody"))
    failures = 0
    for what, copy, expected in cases:
        problems = check(copy, folder)[1] + check_doctor_lines(copy, printed)[1]
        noticed = any(expected in p for p in problems)
        failures += not noticed
        print(f"{'ok  ' if noticed else 'FAIL'} the check notices {what}" + ("" if noticed else f": {problems}"))
    return failures


def main(argv):
    if argv[:1] == ["--doctor-lines"]:
        text = Path(argv[1]).read_text(encoding="utf-8")
        count, problems = check_doctor_lines(text, Path(argv[2]).read_text(encoding="utf-8").splitlines())
        for problem in problems:
            print(f"FAIL {problem}")
        if not problems:
            print(f"ok   {len(troubleshooting_rows(text))} rows, each with what zamrel doctor prints; "
                  f"the {count} lines quoted are lines it prints")
        return 1 if problems or not count else 0
    if argv[:1] == ["--self-test"]:
        text = Path(argv[1]).read_text(encoding="utf-8")
        printed = Path(argv[3]).read_text(encoding="utf-8").splitlines()
        return 1 if self_test(text, argv[2], printed) else 0
    readme, folder = argv
    text = Path(readme).read_text(encoding="utf-8")
    same, problems = check(text, folder)
    for name in same:
        print(f"same {name}")
    for problem in problems:
        print(f"FAIL {problem}")
    return 1 if problems or not same else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
