#!/usr/bin/env python3
"""Checks the built LV2 bundle with the LV2 project's own validator (Debian's lv2-dev and sordi).

usage: lv2_validate.py <lv2 bundle>
Exits 0 when every .ttl file of the bundle validates, 1 with the validator's errors otherwise,
and see host_tools when the validator is not installed here."""

import glob
import os
import shutil
import subprocess
import sys

import host_tools


def main():
    bundle = sys.argv[1]
    if os.path.isfile(bundle):
        bundle = os.path.dirname(bundle)
    if shutil.which("lv2_validate") is None or shutil.which("sord_validate") is None:
        return host_tools.unavailable("lv2_validate or sord_validate missing (scripts/install-deps.sh test brings them)")
    files = sorted(glob.glob(os.path.join(bundle, "*.ttl")))
    if len(files) < 3:
        print("no generated .ttl files in", bundle)
        return 1
    result = subprocess.run(["lv2_validate"] + files, capture_output=True, text=True)
    errors = [line for line in (result.stdout + result.stderr).splitlines() if line.startswith("error:")]
    if result.returncode != 0 or errors:
        print(result.stdout + result.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
