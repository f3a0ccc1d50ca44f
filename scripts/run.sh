#!/usr/bin/env bash
# Builds the Standalone instrument and starts it with settings and content in a folder of
# this run's own (.run/ in the checkout), never the user's real ones.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
bash "$ROOT/scripts/install-deps.sh" run

BUILD="$ROOT/build-run"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTESSIVANE_BUILD_TESTS=OFF
cmake --build "$BUILD" -j "$JOBS" --target Tessivane_Standalone tessivane_content_builder

RUN_HOME="$ROOT/.run/home"
mkdir -p "$RUN_HOME/.config"
export HOME="$RUN_HOME" XDG_CONFIG_HOME="$RUN_HOME/.config"

# The local content service stands in for the online library: it serves the demo library
# on 127.0.0.1 and stops by itself when the instrument (this process, after exec) ends: it
# watches this process's id, so nothing needs to ask it to stop.
CONTENT="$ROOT/.run/content"
BUILDER="$(find "$BUILD" -type f -name tessivane_content_builder | head -n 1)"
if [ ! -f "$CONTENT/.complete" ] || [ "$BUILDER" -nt "$CONTENT/.complete" ]; then
    rm -rf "$CONTENT"
    "$BUILDER" "$CONTENT"
    touch "$CONTENT/.complete"
fi
# It keeps its port in .run/library-port and the page's sign-ins in .run/library-sessions.json,
# so the page's address and sign-in last from run to run. It serves no test or control routes.
source "$ROOT/scripts/library-service.sh"
start_library_service "$ROOT/.run" "$CONTENT" $$ || exit 1
PORT_FILE="$ROOT/.run/content-service.json"

# Point the instrument at it through the run's own settings file (other keys are kept).
SETTINGS="$XDG_CONFIG_HOME/ORVEL/ORVEL Tessivane/ORVEL Tessivane.settings"
python3 - "$PORT_FILE" "$SETTINGS" <<'PY'
import json, os, sys
import xml.etree.ElementTree as ET
info = json.load(open(sys.argv[1]))
path = sys.argv[2]
os.makedirs(os.path.dirname(path), exist_ok=True)
try:
    root = ET.parse(path).getroot()
except (OSError, ET.ParseError):
    root = ET.Element("PROPERTIES")
for key, value in (("customUrl", info["webBase"]), ("customUrlApi", info["apiBase"])):
    for old in [e for e in root.findall("VALUE") if e.get("name") == key]:
        root.remove(old)
    ET.SubElement(root, "VALUE", {"name": key, "val": value})
with open(path, "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(root, encoding="unicode") + "\n")
PY
echo "Content service: $LIBRARY_WEB_BASE" >&2

APP="$(find "$BUILD" -type f -name ORVELTessivane -path '*Standalone*' | head -n 1)"
if [ -n "${DISPLAY:-}" ]; then
    exec "$APP"
else
    echo "No DISPLAY: starting the instrument on a virtual display." >&2
    exec "$ROOT/scripts/with-display.sh" "$APP"
fi
