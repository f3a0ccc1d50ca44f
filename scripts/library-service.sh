# shellcheck shell=bash
# The run's local content service, which stands in for the online library; sourced by run.sh.
#   start_library_service <run folder> <content folder> <pid>
# serves the content folder on 127.0.0.1 until process <pid> ends, writes the service's address
# to <run folder>/content-service.json and sets LIBRARY_WEB_BASE. Call it in the shell that
# stays (not in $(...)): the service also stops when the shell that started it goes.
# The port is kept in <run folder>/library-port and the page's sign-ins in
# <run folder>/library-sessions.json, so the library keeps its address (and the page its
# sign-in) from one run to the next; a new port is taken only when something else holds it.
start_library_service() {
    local run_dir="$1" content="$2" parent="$3"
    local info="$run_dir/content-service.json"
    local script
    script="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tools/content-service/content_service.py"
    mkdir -p "$run_dir"
    rm -f "$info"
    python3 "$script" --content "$content" --port-file "$info" --keep-port "$run_dir/library-port" \
        --keep-sessions "$run_dir/library-sessions.json" \
        --parent-pid "$parent" --max-lifetime 86400 >/dev/null 2>"$run_dir/content-service.log" &
    local _
    for _ in $(seq 300); do [ -f "$info" ] && break; sleep 0.1; done
    if [ ! -f "$info" ]; then
        echo "The content service did not start; see $run_dir/content-service.log" >&2
        return 1
    fi
    LIBRARY_WEB_BASE="$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["webBase"])' "$info")"
}
