#!/usr/bin/python3
"""A stand-in for the web page helper: speaks its JSON lines without GTK or WebKit.

Usage: stub_helper.py <log file> <mode> [helper arguments...]
Every line received is appended to the log file. Modes:
  page      ready (plug 0), and every load answered with load-started and load-finished (then
            "answered <url>" in the log, once the answer is in the pipe)
  fail      like page, but every load fails with a network error
  die       ready, then exits after its first load
  flood     sends an oversized line, a malformed line, then a request for the kit states
  hang      never answers and ignores the end of its input (the plug-in must kill it)
  burst     5000 different requests, 3000 identical ones, "done", then exits
  wide      60 requests whose addresses are 64 KiB of backslashes (the longest line the helper
            sends), one line a byte longer than the plug-in takes, "done", then exits
  plug      a plain X window as the page's plug, shown and hidden as the helper does it, logging
            the XEmbed messages it receives (stub_plug.py)
"""
import json
import os
import signal
import sys
import time

open_fds = sorted(int(fd) for fd in os.listdir("/proc/self/fd"))
log_path, mode = sys.argv[1], sys.argv[2]


def log(text):
    with open(log_path, "a", encoding="utf-8") as f:
        f.write(text + "\n")


def send(message):
    sys.stdout.write(json.dumps(message) + "\n")
    sys.stdout.flush()


log("start " + " ".join(sys.argv[3:]) + " pid=" + str(os.getpid()))
log("fds " + " ".join(str(fd) for fd in open_fds))
log("env GDK_BACKEND=" + os.environ.get("GDK_BACKEND", "") + " LD_PRELOAD=" + os.environ.get("LD_PRELOAD", "-"))

if mode == "hang":
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    while True:
        time.sleep(1)

if mode == "plug":
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import stub_plug
    stub_plug.run(send, log)
    log("end")
    sys.exit(0)

send({"type": "ready", "plug": 0})

if mode == "flood":
    sys.stdout.write("x" * (1024 * 1024 + 10) + "\n")
    sys.stdout.write("{not json\n")
    send({"type": "request", "url": "plugin://api/v1/tessivane/kits"})

if mode == "wide":
    for i in range(60):
        url = "plugin://api/v1/tessivane/kit/demo/stop/%02d" % i
        url += "\\" * (64 * 1024 - len(url))
        sys.stdout.write(json.dumps({"type": "request", "url": url}) + "\n")
    sys.stdout.write("x" * (2 * 64 * 1024 + 1024 + 1) + "\n")
    send({"type": "done"})
    sys.exit(0)

if mode == "burst":
    for i in range(5000):
        sys.stdout.write(json.dumps({"type": "request", "url": "plugin://api/v1/tessivane/kit/demo/stop/k%d" % i}) + "\n")
    for i in range(3000):
        sys.stdout.write(json.dumps({"type": "request", "url": "plugin://api/v1/tessivane/kits"}) + "\n")
    send({"type": "done"})
    log("burst sent")
    sys.exit(0)

for line in sys.stdin:
    line = line.rstrip("\n")
    log(line)
    message = json.loads(line)
    if message.get("type") == "load":
        url = message.get("url", "")
        send({"type": "load-started", "url": url})
        if mode == "fail":
            send({"type": "load-failed", "url": url, "domain": "WebKitNetworkError", "code": 399})
        else:
            send({"type": "load-finished", "url": url})
        log("answered " + url)
        if mode == "die":
            sys.exit(3)
    elif message.get("type") == "exit":
        break
log("end")
