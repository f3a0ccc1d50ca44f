#!/usr/bin/env python3
"""Checks that an LV2 host sees the plug-in's real parameter values from the start: jalv's generic
UI on a JACK server with the dummy backend must receive the defaults (FX Mix 100, Delay X 50,
the power switches on ...) from the plug-in, where it would otherwise show 0.

usage: jalv_parameters.py <lv2 bundle or folder>
Exits 0 on success, 1 on a wrong value, 77 when the host cannot start here."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
EXPECTED = {
    "FilterX": 50.0, "FilterY": 0.0, "LofiX": 0.0, "LofiY": 0.0, "DelayX": 50.0, "DelayY": 0.0,
    "ReverbX": 50.0, "ReverbY": 0.0, "FXMix": 100.0, "Output": 0.0, "FilterPower": 1.0,
    "LofiPower": 1.0, "DelayPower": 1.0, "ReverbPower": 1.0, "FXMixPower": 1.0,
}


def parse_sets(text):
    """The latest value of each parameter the plug-in sent as patch:Set."""
    values = {}
    for block in text.split("## Plugin => UI")[1:]:
        prop = re.search(r"patch:property <urn:orvel:tessivane:(\w+)>", block)
        value = re.search(r'patch:value "([-0-9.eE+]+)"', block)
        if prop and value:
            values[prop.group(1)] = float(value.group(1))
    return values


def main():
    path = sys.argv[1]
    bundle = path if os.path.isdir(path) else os.path.dirname(path)
    if not os.environ.get("DISPLAY"):
        print("no display")
        return SKIP
    for tool in ("jackd", "jalv.gtk3"):
        if shutil.which(tool) is None:
            print(tool, "missing")
            return SKIP

    work = tempfile.mkdtemp(prefix="tessivane-jalv-params-")
    env = dict(os.environ)
    env["JACK_NO_AUDIO_RESERVATION"] = "1"
    env["JACK_DEFAULT_SERVER"] = "tessivane-params-%d" % os.getpid()
    env["LV2_PATH"] = os.path.dirname(os.path.abspath(bundle))
    env["HOME"] = work
    processes = []
    try:
        jackd = subprocess.Popen(["jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "512"],
                                 env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(jackd)
        time.sleep(1.5)
        if jackd.poll() is not None:
            print("jackd did not start")
            return SKIP

        # jalv's generic UI asks for every value (patch:Get) and dumps what the plug-in answers;
        # its output is buffered until it exits, so it runs for a fixed while and is stopped.
        result = subprocess.run(["timeout", "8", "jalv.gtk3", "-g", "-d", "--jack-name", "tess-params", "-x",
                                 "urn:orvel:tessivane"], env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True)
        text = result.stdout + result.stderr
        if "Plugin:" not in text:
            print("jalv.gtk3 did not start the plug-in:", text[-2000:])
            return SKIP
        values = parse_sets(text)
        failed = False
        for key, value in EXPECTED.items():
            if abs(values.get(key, -1e9) - value) >= 1e-3:
                print("FAIL: %s is %s in the host, the plug-in holds %s" % (key, values.get(key), value))
                failed = True
        return 1 if failed else 0
    finally:
        for p in reversed(processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
