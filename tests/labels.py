#!/usr/bin/env python3
"""Every test of a build tree carries a label, so that no run by label leaves it out.

    labels.py CTEST BUILD_DIR
"""
import json
import subprocess
import sys


def main():
    ctest, build_dir = sys.argv[1], sys.argv[2]
    listing = subprocess.run([ctest, "--show-only=json-v1", "--test-dir", build_dir],
                             check=True, capture_output=True, text=True).stdout
    tests = json.loads(listing)["tests"]
    unlabelled = []
    for test in tests:
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        if not props.get("LABELS"):
            unlabelled.append(test["name"])
    for name in unlabelled:
        print(f"labels: {name} has no label; give it one where it is declared (tests/CMakeLists.txt lists them)")
    if not tests:
        print("labels: the tree lists no tests")
        return 1
    return 1 if unlabelled else 0


if __name__ == "__main__":
    sys.exit(main())
