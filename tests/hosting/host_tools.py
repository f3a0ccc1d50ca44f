"""What the host checks share: how a missing host or tool is reported, and a private JACK server.

A check that cannot run here exits 77 (ctest reports it as skipped). With TESSIVANE_REQUIRE_HOSTS=1
(scripts/test.sh sets it, after installing every tool) it exits 1 instead: in CI a host that is
missing or does not start is a failure, never a quiet skip."""

import os
import shutil
import subprocess
import time
from xml.sax.saxutils import escape as xml_escape

SKIP = 77


def unavailable(reason):
    """The exit status for a check that cannot run here, with the reason printed."""
    if os.environ.get("TESSIVANE_REQUIRE_HOSTS") == "1":
        print("FAIL (hosts are required here): " + reason)
        return 1
    print("SKIP: " + reason)
    return SKIP


def write_plugin_settings(config_dir, download_location=None, library=None):
    """The plug-in's settings under config_dir (XDG_CONFIG_HOME): its online library is a closed
    local port, so a hosted instance never reaches the network, or the given (web base, API base)
    of a local service; optionally a download folder."""
    settings_dir = os.path.join(config_dir, "ORVEL", "ORVEL Tessivane")
    os.makedirs(settings_dir, exist_ok=True)
    web, api = library or ("http://127.0.0.1:9", "http://127.0.0.1:9/api")
    values = [("customUrl", web), ("customUrlApi", api)]
    if download_location is not None:
        values.insert(0, ("downloadLocation", download_location))
    lines = "".join('  <VALUE name="%s" val="%s"/>\n' % (name, xml_escape(val, {'"': "&quot;"}))
                    for name, val in values)
    with open(os.path.join(settings_dir, "ORVEL Tessivane.settings"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n' + lines + "</PROPERTIES>\n")


def missing_tool(tools):
    """The first of the tools not on the PATH, or None."""
    for tool in tools:
        if shutil.which(tool) is None:
            return tool
    return None


def jack_environment(name):
    """The environment for a private JACK server of the given name; clients never start one of their own."""
    env = dict(os.environ)
    env["JACK_NO_AUDIO_RESERVATION"] = "1"
    env["JACK_NO_START_SERVER"] = "1"
    env["JACK_DEFAULT_SERVER"] = name
    return env


def wait_for_ports(env, prefix, timeout, process=None):
    """The JACK ports whose names start with prefix, once there are any; empty after the
    timeout or as soon as the given process has ended."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if process is not None and process.poll() is not None:
            return []
        out = subprocess.run(["jack_lsp"], env=env, capture_output=True, text=True).stdout
        ports = [p for p in out.split("\n") if p.startswith(prefix)]
        if ports:
            return ports
        time.sleep(0.1)
    return []


def start_jack(env):
    """A JACK server with the dummy backend, once its system ports are up; None when it does not come up."""
    jackd = subprocess.Popen(["jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "512"],
                             env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if wait_for_ports(env, "system:", 60, jackd):
        return jackd
    stop(jackd)
    return None


def stop(process, grace=10):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


PLUGIN_URI = "urn:orvel:tessivane"
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def state_block(inner_xml):
    """Our own state block (magic, length, XML) with the given elements inside <State>."""
    xml = '<?xml version="1.0" encoding="UTF-8"?> <State>%s</State>' % inner_xml
    text = xml.encode("utf-8")
    return (0x000BAD1D).to_bytes(4, "little") + len(text).to_bytes(4, "little") + text


def juce_base64(data):
    """juce::MemoryBlock::toBase64Encoding: the size, a dot, then 6-bit groups of the
    little-endian bit stream in JUCE's own alphabet."""
    bits = int.from_bytes(data, "little")
    count = ((len(data) << 3) + 5) // 6
    return "%d." % len(data) + "".join(JUCE_BASE64[(bits >> (6 * i)) & 63] for i in range(count))


def write_state_folder(folder, block, port_values=None):
    """A jalv save folder (manifest and state) whose plug-in state is the given state block,
    with the host's control port values (symbol: value) as jalv saves them, or none."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "manifest.ttl"), "w") as f:
        f.write("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                "<state.ttl> a pset:Preset ; lv2:appliesTo <%s> ; rdfs:seeAlso <state.ttl> .\n" % PLUGIN_URI)
    with open(os.path.join(folder, "state.ttl"), "w") as f:
        f.write("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                "<> a pset:Preset ; lv2:appliesTo <%s> ;\n" % PLUGIN_URI)
        if port_values:
            f.write("  lv2:port %s ;\n" % " , ".join('[ lv2:symbol "%s" ; pset:value %r ]' % (symbol, float(value))
                                                    for symbol, value in port_values.items()))
        f.write("  state:state [ <%s:StateString> \"%s\" ] .\n" % (PLUGIN_URI, juce_base64(block)))
