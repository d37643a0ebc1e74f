#!/usr/bin/env bash
# run_tests.sh - builds and runs every test: the stages in scripts/stages/,
# in the order of their names.  Each stage is a script of its own; a failing
# stage fails the run.  Set NUVREDUC_STAGES to a pattern to run only some
# (for example NUVREDUC_STAGES='10-*').  Missing packages are installed
# first (as root), as on a fresh machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install_packages.sh"
export NUVREDUC_ROOT=$root
export NUVREDUC_JOBS=${NUVREDUC_JOBS:-$(nproc)}
pattern=${NUVREDUC_STAGES:-*}
failed=()
passed=()
for stage in "$root"/scripts/stages/$pattern.sh; do
  [ -e "$stage" ] || continue
  name=$(basename "$stage" .sh)
  echo "=== stage $name"
  start=$SECONDS
  if bash "$stage"; then
    passed+=("$name")
    echo "=== stage $name passed in $((SECONDS - start)) s"
  else
    failed+=("$name")
    echo "=== stage $name FAILED after $((SECONDS - start)) s"
  fi
done
echo
echo "stages: ${#passed[@]} passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ] || { echo "failed stages: ${failed[*]}"; exit 1; }
