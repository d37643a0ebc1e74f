#!/usr/bin/env bash
# compare_containers.sh WORK REFERENCE OTHER INPUT... - two builds of the
# nuvreduc tool write the same container bytes for every input under every
# parameter set below (both versions, levels of version 1, the smallest and
# largest rings and packets), and each build expands the other's container
# back to the input.
# REFERENCE and OTHER are programs; an emulated build runs through a wrapper
# script.  The containers are written under WORK, and those of a failing
# case stay there.  Inputs run in parallel, NUVREDUC_JOBS at a time.  Prints
# one line per failure and a summary; exits 1 on any failure.
set -euo pipefail
usage="usage: compare_containers.sh WORK REFERENCE OTHER INPUT..."
work=${1:?$usage}
reference=${2:?$usage}
other=${3:?$usage}
shift 3
jobs=${NUVREDUC_JOBS:-$(nproc)}
parameter_sets=(
  "--format=v1"
  "--format=v1 -3 --window-log=10 --table-log=10 --max-packet=3"
  "--format=v1 -6 --window-log=13 --table-log=12 --max-packet=700"
  "--format=v1 -9 --window-log=20 --max-packet=10000"
  "--format=v2"
  "--format=v2 --window-log=4 --max-packet=10"
  "--format=v2 --window-log=12 --max-packet=700"
  "--format=v2 --window-log=24 --max-packet=65535"
)

compare_case() {  # compare_case INPUT PARAMS BASE: prints what fails
  local input=$1 params=$2 base=$3 ok=1
  # shellcheck disable=SC2086
  "$reference" -q $params -c "$input" > "$base.reference.nuvr" || { echo "the reference build does not compress"; return; }
  # shellcheck disable=SC2086
  "$other" -q $params -c "$input" > "$base.other.nuvr" || { echo "the other build does not compress"; return; }
  if ! cmp -s "$base.reference.nuvr" "$base.other.nuvr"; then
    echo "containers differ ($(cmp "$base.reference.nuvr" "$base.other.nuvr" 2>&1 | head -1))"; ok=0
  fi
  "$other" -q -dc "$base.reference.nuvr" | cmp -s - "$input" \
    || { echo "the other build does not expand the reference container"; ok=0; }
  "$reference" -q -dc "$base.other.nuvr" | cmp -s - "$input" \
    || { echo "the reference build does not expand the other container"; ok=0; }
  [ $ok -eq 0 ] || rm -f "$base.reference.nuvr" "$base.other.nuvr"
}

compare_input() {  # compare_input INPUT LOG: every parameter set, failures to LOG
  local input=$1 log=$2 i problems
  : > "$log"
  for i in "${!parameter_sets[@]}"; do
    problems=$(compare_case "$input" "${parameter_sets[$i]}" "$work/$(basename "$input").$i" 2>&1)
    [ -z "$problems" ] || sed "s|^|FAIL: $(basename "$input") ${parameter_sets[$i]}: |" <<< "$problems" >> "$log"
  done
}

mkdir -p "$work"
n=0
for input in "$@"; do
  while [ "$(jobs -pr | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  compare_input "$input" "$work/log.$n" &
  n=$((n + 1))
done
wait
cat "$work"/log.*
failures=$(cat "$work"/log.* | wc -l)
rm -f "$work"/log.*
echo "containers: $(($# * ${#parameter_sets[@]})) cases ($# inputs x ${#parameter_sets[@]} parameter sets)," \
  "$failures failures"
[ "$failures" -eq 0 ]
