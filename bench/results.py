#!/usr/bin/env python3
"""Writes a tool's latest run into a results file, in place of its last one
(the history is in git): the section that starts with the run's heading, up
to the next heading of its level or higher. A file without one gets the run
at its end. The file is replaced whole, never left half written.

bench.py imports it; bench/web.js and the soak run it as

    results.py FILE HEADING [SECTIONFILE]

where HEADING is how the tool's run headings begin ("## Soak, "), and the
run comes from SECTIONFILE or standard input.
"""
import os
import sys


def write(path, heading, text):
    try:
        with open(path) as f:
            old = f.read()
    except FileNotFoundError:
        old = ""
    if not old.startswith(heading) and "\n" + heading not in old:
        new = old.rstrip("\n") + "\n\n" + text if old else text
    else:
        start = 0 if old.startswith(heading) else old.index("\n" + heading) + 1
        ends = [i for i in (old.find("\n## ", start), old.find("\n# ", start)) if i >= 0]
        end = min(ends) if ends else -1
        new = old[:start] + text + ("\n" + old[end + 1:] if end >= 0 else "")
    with open(path + ".tmp", "w") as out:
        out.write(new)
    os.replace(path + ".tmp", path)


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: results.py FILE HEADING [SECTIONFILE]")
    with open(sys.argv[3]) if len(sys.argv) == 4 else sys.stdin as section:
        write(sys.argv[1], sys.argv[2], section.read())
