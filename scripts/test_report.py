#!/usr/bin/env python3
"""Reads the JUnit file ctest wrote for one preset and prints what a developer needs: each failed
test with its whole output, each skipped test with the reason it gave, and one summary line.
Exits 1 when a test failed or none ran.

Usage: scripts/test_report.py PRESET JUNIT_XML TEST_LOG
"""
import sys
import xml.etree.ElementTree as ET


def skip_reason(output, element):
    """The reason a skipped test gave: the line after GoogleTest's "Skipped" mark."""
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if line.rstrip().endswith(": Skipped") and i + 1 < len(lines) and lines[i + 1].strip():
            return lines[i + 1].strip()
    if element is not None and element.get("message"):
        return element.get("message")
    return "it gave no reason"


def main(preset, junit, log):
    try:
        cases = ET.parse(junit).getroot().iter("testcase")
    except (OSError, ET.ParseError) as error:
        print(f"preset {preset}: no test results ({error}); the run's output is in {log}")
        return 1
    passed, failed, skipped, seconds = [], [], [], 0.0
    for case in cases:
        name = case.get("name", "?")
        output = case.findtext("system-out") or ""
        seconds += float(case.get("time") or 0)
        failure = case.find("failure")
        skip = case.find("skipped")
        status = case.get("status", "")
        if failure is not None or status == "fail":
            failed.append((name, output))
        elif skip is not None or status in ("notrun", "disabled") or "[  SKIPPED ]" in output:
            skipped.append((name, skip_reason(output, skip)))
        else:
            passed.append(name)
    for name, output in failed:
        print(f"---- FAILED: {name}")
        print(output.rstrip())
        print(f"---- end of {name}")
    for name, reason in skipped:
        print(f"skipped: {name}: {reason}")
    total = len(passed) + len(failed) + len(skipped)
    print(f"preset {preset}: {total} tests, {len(passed)} passed, {len(failed)} failed, {len(skipped)} skipped "
          f"({seconds:.0f} s of test time); the run's output is in {log}")
    return 1 if failed or total == 0 else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    sys.exit(main(*sys.argv[1:]))
