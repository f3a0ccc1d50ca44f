#!/usr/bin/env python3
"""Checks that the Standalone instrument told to stop by SIGTERM, SIGINT or SIGHUP ends as closing
its window does: it exits 0, keeps the set the user loaded and leaves no page helper running.

usage: standalone_quit.py <Standalone binary> <content builder> <content service script>

For each signal, on the display in $DISPLAY with a scratch home: the library page (a page of the
local service's own origin) loads a set, the instrument gets the signal, and its saved state must
hold that set. A second start, whose library is elsewhere so its page loads nothing, must find
the set again: the state it saves when it gets the same signal still names it.
Exits 0 on success, 1 on a failure, with what was missing."""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

import host_tools

# Time for a loaded machine to start the instrument, its helper and WebKit, and to end them.
DEADLINE_SECONDS = 180
JUCE_BASE64 = host_tools.JUCE_BASE64


class Failure(Exception):
    pass


def wait_until(condition, what):
    """Polls condition until it holds; fails saying what never came."""
    end = time.monotonic() + DEADLINE_SECONDS
    while time.monotonic() < end:
        result = condition()
        if result:
            return result
        time.sleep(0.1)
    raise Failure("%s: not within %d s" % (what, DEADLINE_SECONDS))


def juce_base64_decode(text):
    """The inverse of juce::MemoryBlock::toBase64Encoding (host_tools.juce_base64)."""
    size, _, digits = text.partition(".")
    bits = 0
    for i, c in enumerate(digits):
        bits |= JUCE_BASE64.index(c) << (6 * i)
    return (bits & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def saved_state(settings_file):
    """The state XML the Standalone saved ("filterState" of its own settings), or None."""
    if not os.path.exists(settings_file):
        return None
    with open(settings_file, encoding="utf-8") as f:
        match = re.search(r'<VALUE name="filterState" val="([^"]*)"', f.read())
    if match is None:
        return None
    block = juce_base64_decode(match.group(1))
    return block[8:8 + int.from_bytes(block[4:8], "little")].decode("utf-8")


def write_standalone_state(settings_file, state_xml):
    os.makedirs(os.path.dirname(settings_file), exist_ok=True)
    value = host_tools.juce_base64(host_tools.state_block(state_xml))
    with open(settings_file, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="filterState" val="%s"/>\n</PROPERTIES>\n'
                % value)


def helpers_of(pid):
    """The page helpers the given process started (its children running TessivaneWebHelper)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[1]) == pid and os.path.basename(os.readlink("/proc/%s/exe" % entry)) == "TessivaneWebHelper":
                found.append(int(entry))
        except (OSError, IndexError, ValueError):
            pass
    return found


def is_gone(pid):
    """Ended: no such process, or one that has exited and waits to be reaped."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


class Service:
    """The local content service with its test routes, on 127.0.0.1."""

    def __init__(self, script, content, work):
        info = os.path.join(work, "service.json")
        self.process = subprocess.Popen([sys.executable, script, "--content", content, "--port-file", info,
                                         "--test-routes", "--parent-pid", str(os.getpid())],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: os.path.exists(info) and os.path.getsize(info) > 0, "the content service's address")
        with open(info) as f:
            self.info = json.load(f)

    def get(self, path):
        with urllib.request.urlopen(self.info["webBase"] + path, timeout=30) as reply:
            return json.load(reply)

    def requested(self, text):
        return any(text in r["path"] for r in self.get("/_control/requests")["requests"])

    def stop(self):
        host_tools.stop(self.process)


def run_until_signal(binary, env, sig, ready, what):
    """Starts the instrument, waits for ready(), sends the signal and waits for the end; returns
    its exit status and the helpers it had."""
    process = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        wait_until(lambda: process.poll() is not None or ready(), what)
        if process.poll() is not None:
            raise Failure("the instrument ended by itself (%d) before %s: %s"
                          % (process.returncode, what, process.stderr.read().decode(errors="replace")[-2000:]))
        helpers = wait_until(lambda: helpers_of(process.pid), "the instrument's page helper")
        process.send_signal(sig)
        try:
            process.wait(DEADLINE_SECONDS)
        except subprocess.TimeoutExpired:
            raise Failure("the instrument did not end within %d s of %s" % (DEADLINE_SECONDS, sig.name))
        return process.returncode, helpers
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def check_signal(binary, builder, service_script, sig):
    work = tempfile.mkdtemp(prefix="standalone-quit-")
    service = None
    try:
        content = os.path.join(work, "content")
        subprocess.run([builder, content], check=True, capture_output=True)
        kit_id = sorted(os.path.splitext(name)[0] for name in os.listdir(content) if name.endswith(".kit"))[0]

        home = os.path.join(work, "home")
        config = os.path.join(home, ".config")
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=config)
        service = Service(service_script, content, work)
        web, api, foreign = service.info["webBase"], service.info["apiBase"], service.info["foreignBase"]
        host_tools.write_plugin_settings(config, content, (web, api))

        # The library page loads the set, then asks for a download the service refuses: the
        # plug-in takes the page's requests in order, so once the service has seen that
        # download's first request, the set was loaded.
        script = ("<script>const P='plugin://api/v1/tessivane/';"
                  "fetch(P+'kit/load/%s').then(()=>fetch(P+'kit/download/status-404'));</script>" % kit_id)
        page = web + "/_test/respond?type=text/html&body=" + urllib.parse.quote(script, safe="")
        settings = os.path.join(config, "ORVEL Tessivane.settings")
        write_standalone_state(settings, '<UIStateManager LastUrl="%s"/>' % page.replace("&", "&amp;"))

        status, helpers = run_until_signal(binary, env, sig, lambda: service.requested("/kits/status-404"), "the page's set loaded")
        if status != 0:
            raise Failure("the instrument ended with status %d on %s, not as a closed window does" % (status, sig.name))
        wait_until(lambda: all(is_gone(pid) for pid in helpers), "the page helper %s gone" % helpers)
        state = saved_state(settings) or ""
        if 'ActiveKitId="%s"' % kit_id not in state:
            raise Failure("the state saved on %s does not hold the loaded set %s: %s" % (sig.name, kit_id, state[:2000]))

        # The next start, its library on another origin: the page there loads nothing, so the set
        # comes back from the saved state alone (and the page it saves is the new library's own).
        host_tools.write_plugin_settings(config, content, (foreign, api))
        status, helpers = run_until_signal(binary, env, sig, lambda: True, "the second start")
        if status != 0:
            raise Failure("the second start ended with status %d on %s" % (status, sig.name))
        wait_until(lambda: all(is_gone(pid) for pid in helpers), "the second start's page helper %s gone" % helpers)
        state = saved_state(settings) or ""
        if 'ActiveKitId="%s"' % kit_id not in state or 'LastUrl="%s' % foreign not in state:
            raise Failure("the second start did not find the set %s again: %s" % (kit_id, state[:2000]))
    finally:
        if service is not None:
            service.stop()
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    binary, builder, service_script = sys.argv[1:]
    if not os.environ.get("DISPLAY"):
        return host_tools.unavailable("no X display (run under scripts/with-display.sh)")
    failed = False
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        try:
            check_signal(binary, builder, service_script, sig)
            print("%s: ok" % sig.name)
        except Failure as failure:
            print("%s: FAIL %s" % (sig.name, failure))
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
