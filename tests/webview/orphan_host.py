#!/usr/bin/python3
"""A host that starts the page helper, opens a page in it, prints the helper's id, and waits
to be killed. Usage: orphan_host.py <helper> <data folder> <url> <file for the helper's id>"""
import json
import os
import subprocess
import sys
import time

helper = subprocess.Popen([sys.argv[1], "--data-dir", sys.argv[2]], stdin=subprocess.PIPE,
                          stdout=subprocess.DEVNULL)
helper.stdin.write((json.dumps({"type": "load", "url": sys.argv[3]}) + "\n").encode())
helper.stdin.flush()
with open(sys.argv[4] + ".part", "w") as f:
    f.write(str(helper.pid))
os.rename(sys.argv[4] + ".part", sys.argv[4])
while True:
    time.sleep(1)
