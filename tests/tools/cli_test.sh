#!/usr/bin/env bash
# cli_test.sh NUVREDUC SAMPLE - the nuvreduc tool end to end, in a temporary
# folder: round trips through files and pipes, integrity tests, refusals,
# no partial output after a failure, and exit codes.
set -uo pipefail
tool=${1:?usage: cli_test.sh NUVREDUC SAMPLE}
sample=${2:?usage: cli_test.sh NUVREDUC SAMPLE}
tool=$(realpath "$tool")
sample=$(realpath "$sample")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
passed=0
failed=0

check() {  # check NAME COMMAND... : the command must succeed
  local name=$1; shift
  if "$@" >"$work/.out" 2>"$work/.err"; then passed=$((passed + 1))
  else failed=$((failed + 1)); echo "FAIL: $name"; cat "$work/.err"; fi
  cp "$work/.out" "$work/.last"
}
fails() {  # fails NAME WORDS COMMAND... : exit status 1 and WORDS on stderr
  local name=$1 words=$2; shift 2
  "$@" >"$work/.out" 2>"$work/.err"
  local rc=$?
  cp "$work/.out" "$work/.last"
  if [ $rc -eq 1 ] && grep -q -- "$words" "$work/.err"; then passed=$((passed + 1))
  else failed=$((failed + 1)); echo "FAIL: $name (exit $rc, wanted 1 and '$words')"; cat "$work/.err"; fi
}
only_files() {  # only_files NAME FILE... : the folder holds exactly these files
  local name=$1; shift
  local want have
  want=$(printf '%s\n' "$@" | sort)
  have=$(ls -A | grep -v '^\.out$\|^\.err$\|^\.last$' | sort)
  if [ "$want" = "$have" ]; then passed=$((passed + 1))
  else failed=$((failed + 1)); echo "FAIL: $name: folder holds:"; echo "$have"; fi
}

cp "$sample" text
head -c 300000 /dev/urandom > noise
: > empty

for v in 1 2; do
  check "v$v compress" "$tool" -q --format=v$v text -o t$v.nuvr
  check "v$v decompress" "$tool" -q -d t$v.nuvr -o t$v.out
  check "v$v content" cmp text t$v.out
  check "v$v test" "$tool" -t t$v.nuvr
  check "v$v list" "$tool" -l t$v.nuvr
  check "v$v list shows the version" grep -q "^ *v$v " .last
  check "v$v inspect" "$tool" --inspect t$v.nuvr
  check "v$v inspect shows packets" grep -q "packets," .last
  check "v$v pipes" bash -c "cat noise | '$tool' --format=v$v | '$tool' -d | cmp - noise"
  check "v$v stdout" bash -c "'$tool' --format=v$v -c text > c$v.nuvr && '$tool' -dc c$v.nuvr | cmp - text"
  check "v$v small parameters" bash -c "'$tool' -q --format=v$v --window-log=12 --max-packet 700 text -o s$v.nuvr && \
    '$tool' -dc s$v.nuvr | cmp - text"
  rm -f t$v.nuvr t$v.out c$v.nuvr s$v.nuvr
done
check "v1 table log" bash -c "'$tool' -q --format=v1 --table-log=10 text -c | '$tool' -d | cmp - text"

# Levels: every one the format takes round-trips, tests, lists and inspects;
# one it does not take is refused before anything is written.
for args in "--format=v1 -1" "--format=v1 -2" "--format=v1 -5" "--format=v1 -9" "-9 --format=v1" "--format=v2 -1" "-1"; do
  check "[$args] round trip" bash -c "'$tool' -q $args text -o lv.nuvr && '$tool' -dc lv.nuvr | cmp - text"
  check "[$args] test, list, inspect" bash -c "'$tool' -t lv.nuvr && '$tool' -l lv.nuvr >/dev/null && \
    '$tool' --inspect lv.nuvr | grep -q 'packets,'"
  rm -f lv.nuvr
done
while IFS='|' read -r args words; do
  fails "[$args] refused" "$words" "$tool" $args text -o refused.nuvr
  check "[$args] wrote nothing" test ! -e refused.nuvr
done <<'CASES'
-5|needs --format=v1
--format=v2 -2|level 2 is out of range
--format=v1 -12|level 12 is out of range
--format=v1 -10|level 10 is out of range
--format=v3|unknown format
CASES

# Default names, keeping and removing inputs.
check "default name" "$tool" -q text
check "input kept" test -f text
check "output named FILE.nuvr" test -f text.nuvr
fails "no overwrite without -f" "already exists" "$tool" -q text
check "overwrite with -f" "$tool" -q -f text
mv text text.orig
check "decompress to FILE" "$tool" -q -d text.nuvr
check "decompressed content" cmp text text.orig
fails "no overwrite on decompress" "already exists" "$tool" -q -d text.nuvr
check "--rm" "$tool" -q -f --rm text
check "--rm removed the input" test ! -e text
check "-d --rm" "$tool" -q -d --rm text.nuvr
check "-d --rm removed the input" test ! -e text.nuvr
check "round trip after --rm" cmp text text.orig
check "empty file" bash -c "'$tool' -q empty && '$tool' -dc empty.nuvr | cmp - empty"
check "several files" "$tool" -q noise text
check "several outputs" test -f noise.nuvr -a -f text.nuvr
check "several tests" "$tool" -t noise.nuvr text.nuvr
rm -f noise.nuvr empty.nuvr

# Damaged files: -t fails and names the file, decompressing leaves nothing.
cp text.nuvr bad.nuvr
printf '\x55' | dd of=bad.nuvr bs=1 seek=2000 conv=notrunc status=none
fails "-t on a damaged file" "bad.nuvr" "$tool" -t bad.nuvr
check "-t on a good file" "$tool" -t text.nuvr
rm -f text
fails "damaged file does not decompress" "bad.nuvr" "$tool" -d bad.nuvr
only_files "no partial output after a damaged file" text.nuvr text.orig noise bad.nuvr empty
head -c 5000 text.nuvr > cut.nuvr
fails "truncated file" "truncated" "$tool" -d cut.nuvr
fails "not a container" "magic" "$tool" -d -c text.orig
fails "unknown suffix" "unknown suffix" "$tool" -d text.orig
fails "missing file" "nothing-here" "$tool" nothing-here
fails "bad option" "unknown option" "$tool" --frobnicate text.orig
fails "bad parameter" "out of range" "$tool" -c --format=v2 --window-log=40 text.orig
fails "-o with two inputs" "one input" "$tool" -o x noise text.orig
fails "directory input" "directory" "$tool" -c .
fails "output onto the input" "input file itself" "$tool" -f text.orig -o text.orig
rm -f cut.nuvr bad.nuvr
only_files "failed jobs leave no files" text.nuvr text.orig noise empty

# A failure among several files: the good one is done, the status is 1.
fails "one missing of two" "missing" "$tool" -q missing noise
check "the other was compressed" test -f noise.nuvr

check "help" "$tool" -h
check "version" "$tool" --version
check "bench" "$tool" -b --format=v2 empty
check "bench output" grep -q "^v2" .last

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
