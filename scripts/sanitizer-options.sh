# Run-time options of the sanitizer builds; sourced by the test and sanitize scripts.
# The first report ends the program with a failing status, so ctest sees every finding.
_supp="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/sanitizers"
# Reports name functions and lines only through llvm-symbolizer (Debian's llvm-14 has it off PATH).
_symbolizer=""
for _s in /usr/lib/llvm-14/bin/llvm-symbolizer "$(command -v llvm-symbolizer || true)"; do
    if [ -n "$_s" ] && [ -x "$_s" ]; then _symbolizer=":external_symbolizer_path=$_s"; break; fi
done
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:exitcode=86:detect_leaks=1:detect_stack_use_after_return=0:strict_string_checks=0$_symbolizer"
export LSAN_OPTIONS="suppressions=$_supp/lsan.supp:print_suppressions=0:exitcode=86"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=86:suppressions=$_supp/ubsan.supp$_symbolizer"
export TSAN_OPTIONS="halt_on_error=1:exitcode=86:second_deadlock_stack=1:suppressions=$_supp/tsan.supp$_symbolizer"
unset _supp _symbolizer _s
