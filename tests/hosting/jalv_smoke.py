#!/usr/bin/env python3
"""Plays the built LV2 bundle in a real host: jalv on a JACK server with the dummy backend,
driven by MIDI from jack_midiseq, its output recorded with jack_rec and checked.

usage: jalv_smoke.py <lv2 bundle or folder> [<content builder>]

With the content builder, a demo library is written, the plug-in's settings point at it and
jalv starts from a saved state that loads a kit: the recording must then hold sound.
Without it, nothing is loaded and the recording must be silent.
Exits 0 on success, 1 on a failure; see host_tools for a host that cannot start here."""

import array
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time
import wave

import host_tools
from host_tools import wait_for_ports


# Time for a loaded machine to start the host and bring the kit's samples in; the wait for sound
# ends as soon as a recording holds some.
DEADLINE_SECONDS = 90


def state_block_loading_kit(kit_id):
    return host_tools.state_block('<SampleKitManager ActiveKitId="%s"/>' % kit_id)


def prepare_kit_session(builder, work, env):
    """Writes the demo library, the settings that point at it and an LV2 state that loads a kit."""
    content = os.path.join(work, "content")
    subprocess.run([builder, content], check=True, capture_output=True)
    kits = sorted(glob.glob(os.path.join(content, "*.kit")))
    if not kits:
        raise RuntimeError("the content builder wrote no kit")
    kit_id = os.path.splitext(os.path.basename(kits[0]))[0]

    config = os.path.join(work, "home", ".config")
    host_tools.write_plugin_settings(config, content)
    env["HOME"] = os.path.join(work, "home")
    env["XDG_CONFIG_HOME"] = config

    state = os.path.join(work, "state")
    host_tools.write_state_folder(state, state_block_loading_kit(kit_id))
    return state


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__)
        return 2
    builder = args[1] if len(args) > 1 else None
    expect_sound = builder is not None
    lv2_folder = args[0].rstrip("/")
    state_folder = None
    if lv2_folder.endswith(".lv2"):
        lv2_folder = os.path.dirname(lv2_folder)  # LV2_PATH names the folder holding bundles

    tool = host_tools.missing_tool(("jackd", "jalv", "jack_midiseq", "jack_rec", "jack_connect", "jack_lsp"))
    if tool:
        return host_tools.unavailable(tool + " is not installed (scripts/install-deps.sh test brings it)")

    work = tempfile.mkdtemp(prefix="tessivane-jalv-")
    env = host_tools.jack_environment("tessivane-%d" % os.getpid())
    env["LV2_PATH"] = lv2_folder
    env["HOME"] = work
    env["XDG_CONFIG_HOME"] = os.path.join(work, ".config")
    host_tools.write_plugin_settings(env["XDG_CONFIG_HOME"])
    processes = []
    try:
        if builder:
            state_folder = prepare_kit_session(builder, work, env)

        jackd = host_tools.start_jack(env)
        if jackd is None:
            return host_tools.unavailable("the JACK server did not start")
        processes.append(jackd)

        command = ["jalv", "-n", "tess", "-x"]
        if state_folder:
            command += ["-l", state_folder]
        command.append(host_tools.PLUGIN_URI)
        # jalv's console ends at end of input: keep its standard input open.
        jalv = subprocess.Popen(command, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        processes.append(jalv)
        ports = wait_for_ports(env, "tess:", 120, jalv)
        if not ports:
            print("FAIL: jalv did not register the plug-in's ports")
            return 1
        outputs = [p for p in ports if "out" in p.lower() or "Output" in p]
        midi_in = [p for p in ports if "midi" in p.lower() or "in" in p.lower()]
        audio_out = [p for p in ports if p not in midi_in] or outputs
        print("ports:", ports)

        # C3 (the first sample of the default mapping) held for most of a one-second loop.
        seq = subprocess.Popen(["jack_midiseq", "seq", "48000", "0", "48", "40000"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(seq)
        if not wait_for_ports(env, "seq:", 60):
            print("FAIL: the MIDI sequencer did not start")
            return 1
        for port in midi_in:
            subprocess.run(["jack_connect", "seq:out", port], env=env, capture_output=True)

        # The kit's samples come in in the background: a slow or busy machine may still be
        # silent for the first loops, so a loaded kit is recorded again until it sounds.
        recording = os.path.join(work, "out.wav")
        end = time.monotonic() + DEADLINE_SECONDS
        while True:
            rec = subprocess.run(["jack_rec", "-f", recording, "-d", "4", "-b", "16"] + audio_out[:2], env=env,
                                 capture_output=True, text=True, timeout=60)
            if rec.returncode != 0 or not os.path.exists(recording):
                print("FAIL: recording failed:", rec.stderr)
                return 1

            with wave.open(recording, "rb") as w:
                frames = w.readframes(w.getnframes())
            samples = array.array("h", frames)
            peak = max((abs(s) for s in samples), default=0) / 32768.0
            print(f"recorded {len(samples)} samples, peak {peak:.4f}")
            if not expect_sound or peak >= 0.001 or time.monotonic() >= end or jalv.poll() is not None:
                break

        if jalv.poll() is not None:
            print("FAIL: jalv exited while playing")
            return 1
        if expect_sound and peak < 0.001:
            print("FAIL: no sound after the note-on")
            return 1
        if not expect_sound and peak != 0.0:
            print("FAIL: sound with nothing loaded")
            return 1
        print("PASS")
        return 0
    finally:
        for p in reversed(processes):
            host_tools.stop(p)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
