# shellcheck shell=bash
# Helpers for the benchmark scripts (sourced, not run).

# The peak resident memory in MiB of one run of a command (the largest of
# it and the processes it waited for), its output thrown away.
peak_mib() {
  /usr/bin/python3 -c '
import os, subprocess, sys
proc = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, status, usage = os.wait4(proc.pid, 0)
print(usage.ru_maxrss // 1024)' "$@"
}

# The line bench/run-all.sh reads from each benchmark: work|peer|ratio|peak
# MiB of the engine's process ("-" where the peer runs in the same process).
result_line() { printf 'result|%s|%s|%.2f|%s\n' "$1" "$2" "$3" "$4"; }
