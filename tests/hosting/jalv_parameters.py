#!/usr/bin/env python3
"""Checks that an LV2 host sees the plug-in's real parameter values in its control ports, and
that the plug-in takes a restored state whose preset carries no port values.

usage: jalv_parameters.py <lv2 bundle or folder> [--restore | --without-ports]

jalv's console front end prints its control ports' values as it starts; they must be the
plug-in's real defaults (FX Mix 100, Delay X 50, the power switches on ...), and with --restore,
started from a state saved as jalv saves one (the ports' values beside the plug-in's own
state), the restored values.
With --without-ports, the state holds no port values (a preset written by hand): jalv's ports
stay at their defaults, and the plug-in must take the restored values all the same (that the
ports left behind are never applied over them later, the hosting tests check). Its values are
read from the reports it sends to a UI, which only jalv's GTK front end passes on (run on the
display in $DISPLAY), as they come, until every value has arrived.
Exits 0 on success, 1 on a wrong or missing value; see host_tools for a host that cannot start."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import host_tools

DEFAULTS = {
    "FilterX": 50.0, "FilterY": 0.0, "LofiX": 0.0, "LofiY": 0.0, "DelayX": 50.0, "DelayY": 0.0,
    "ReverbX": 50.0, "ReverbY": 0.0, "FXMix": 100.0, "Output": 0.0, "FilterPower": 1.0,
    "LofiPower": 1.0, "DelayPower": 1.0, "ReverbPower": 1.0, "FXMixPower": 1.0,
}
# Half of the values away from their defaults, half on them: the host must see both, including
# those the restore leaves where they were.
RESTORED = {
    "FilterX": 20.0, "FilterY": 0.0, "LofiX": 40.0, "LofiY": 0.0, "DelayX": 75.0, "DelayY": 0.0,
    "ReverbX": 50.0, "ReverbY": 60.0, "FXMix": 45.0, "Output": -6.0, "FilterPower": 0.0,
    "LofiPower": 1.0, "DelayPower": 0.0, "ReverbPower": 1.0, "FXMixPower": 1.0,
}
# Time for a loaded machine to bring the GTK host and the plug-in up; ends the wait only on failure.
DEADLINE_SECONDS = 120


def state_block(values):
    """A state block holding the given parameter values."""
    params = "".join('<PARAM id="%s" value="%s"/>' % (key, repr(value)) for key, value in values.items())
    return host_tools.state_block("<Parameters>%s</Parameters>" % params)


class StreamReader:
    """Reads a host's output on a thread of its own as it is written; `done` is set once the
    expected values are all there or the host ended."""

    def __init__(self, stream, expected):
        self.expected = expected
        self.values = {}
        self.text = []
        self.done = threading.Event()
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def tail(self):
        with self.lock:
            return "".join(self.text[-40:])

    def started(self):
        with self.lock:
            return any(line.startswith("Plugin:") for line in self.text)


class ControlReader(StreamReader):
    """Keeps the value of each control port jalv's console prints ("symbol = value")."""

    def _read(self, stream):
        for line in stream:
            with self.lock:
                self.text.append(line)
            match = re.match(r"(?:> )?(\w+) = ([-0-9.eE+]+)$", line.strip())
            if match and match.group(1) in self.expected:
                with self.lock:
                    self.values.setdefault(match.group(1), float(match.group(2)))
                    if len(self.values) == len(self.expected):
                        self.done.set()
        self.done.set()  # the host ended

    def matches(self):
        with self.lock:
            return all(abs(self.values.get(key, float("nan")) - value) < 1e-3 for key, value in self.expected.items())


class SetReader(StreamReader):
    """Keeps the latest value of each parameter the plug-in sent as patch:Set in jalv's dump."""

    def _read(self, stream):
        to_plugin = False
        prop = None
        for line in stream:
            with self.lock:
                self.text.append(line)
            if line.startswith("## "):
                to_plugin = line.startswith("## Plugin => UI")
                prop = None
                continue
            if not to_plugin:
                continue
            match = re.search(r"patch:property <urn:orvel:tessivane:(\w+)>", line)
            if match:
                prop = match.group(1)
            match = re.search(r'patch:value "([-0-9.eE+]+)"', line)
            if match and prop:
                with self.lock:
                    self.values[prop] = float(match.group(1))
                    if self.matches():
                        self.done.set()
        self.done.set()  # the host ended

    def matches(self):
        return all(abs(self.values.get(key, float("nan")) - value) < 1e-3 for key, value in self.expected.items())


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__)
        return 2
    mode = args[1] if len(args) > 1 else ""
    if mode not in ("", "--restore", "--without-ports"):
        print(__doc__)
        return 2
    gtk = mode == "--without-ports"
    path = args[0]
    bundle = path if os.path.isdir(path) else os.path.dirname(path)
    if gtk and not os.environ.get("DISPLAY"):
        return host_tools.unavailable("no display for jalv's GTK front end")
    tool = host_tools.missing_tool(("jackd", "jack_lsp", "jalv.gtk3" if gtk else "jalv", "stdbuf"))
    if tool:
        return host_tools.unavailable(tool + " is not installed (scripts/install-deps.sh test brings it)")

    expected = RESTORED if mode else DEFAULTS
    work = tempfile.mkdtemp(prefix="tessivane-jalv-params-")
    env = host_tools.jack_environment("tessivane-params-%d" % os.getpid())
    env["LV2_PATH"] = os.path.dirname(os.path.abspath(bundle))
    env["HOME"] = work
    env["XDG_CONFIG_HOME"] = os.path.join(work, ".config")
    host_tools.write_plugin_settings(env["XDG_CONFIG_HOME"])
    env["NO_AT_BRIDGE"] = "1"  # no accessibility bus for GTK to look for
    env["GDK_BACKEND"] = "x11"
    processes = []
    try:
        jackd = host_tools.start_jack(env)
        if jackd is None:
            return host_tools.unavailable("the JACK server did not start")
        processes.append(jackd)

        if gtk:
            command = ["stdbuf", "-oL", "-eL", "jalv.gtk3", "-g", "-d", "--jack-name", "tess-params", "-x"]
        else:
            command = ["stdbuf", "-oL", "-eL", "jalv", "-n", "tess-params", "-x"]
        if mode:
            state = os.path.join(work, "state")
            host_tools.write_state_folder(state, state_block(RESTORED), None if gtk else RESTORED)
            command += ["-l", state]
        command.append(host_tools.PLUGIN_URI)
        # Line-buffered, so each line is read as soon as jalv prints it; the console ends at the
        # end of its input, so that stays open.
        jalv = subprocess.Popen(command, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, errors="replace")
        processes.append(jalv)
        started = time.monotonic()
        reader = SetReader(jalv.stdout, expected) if gtk else ControlReader(jalv.stdout, expected)
        reader.done.wait(DEADLINE_SECONDS)

        seen_as = "the plug-in reports" if gtk else "jalv's ports hold"
        if reader.matches():
            print("PASS: %s %s (%.1f s after jalv's start)"
                  % (seen_as, ", ".join("%s %g" % kv for kv in sorted(reader.values.items())), time.monotonic() - started))
            return 0
        if not reader.started():
            print("FAIL: jalv did not run the plug-in within %d s (status %s):\n%s"
                  % (DEADLINE_SECONDS, jalv.poll(), reader.tail()))
            return 1
        for key, value in expected.items():
            seen = reader.values.get(key)
            if seen is None or abs(seen - value) >= 1e-3:
                shown = "missing" if seen is None else "%g" % seen
                print("FAIL: %s: %s %s, expected %g" % (key, seen_as, shown, value))
        print(reader.tail())
        return 1
    finally:
        for p in reversed(processes):
            if p.stdin:
                p.stdin.close()
            host_tools.stop(p)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
