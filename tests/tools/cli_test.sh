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
warns() {  # warns NAME WORDS COMMAND... : exit status 2 (a warning) and WORDS on stderr
  local name=$1 words=$2; shift 2
  "$@" >"$work/.out" 2>"$work/.err"
  local rc=$?
  if [ $rc -eq 2 ] && grep -q -- "$words" "$work/.err"; then passed=$((passed + 1))
  else failed=$((failed + 1)); echo "FAIL: $name (exit $rc, wanted 2 and '$words')"; cat "$work/.err"; fi
}
only_files() {  # only_files NAME FILE... : the folder holds exactly these files
  local name=$1; shift
  local want have
  want=$(printf '%s\n' "$@" | sort)
  have=$(ls -A | grep -v '^\.out$\|^\.err$\|^\.last$\|^\.tool$' | sort)
  if [ "$want" = "$have" ]; then passed=$((passed + 1))
  else failed=$((failed + 1)); echo "FAIL: $name: folder holds:"; echo "$have"; fi
}

cp "$sample" text
# Another user may not reach the build tree: a copy of the tool serves the
# cases that run as one.
chmod 755 "$work"
cp "$tool" .tool
chmod 755 .tool
others_tool=$work/.tool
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
for args in "--format=v1 -1" "--format=v1 -2" "--format=v1 -5" "--format=v1 -9" "-9 --format=v1" "--format=v1 -10" \
            "-12 --format=v1" "--format=v2 -1" "--format=v2 -2" "--format=v2 -3" "-1"; do
  check "[$args] round trip" bash -c "'$tool' -q $args text -o lv.nuvr && '$tool' -dc lv.nuvr | cmp - text"
  check "[$args] test, list, inspect" bash -c "'$tool' -t lv.nuvr && '$tool' -l lv.nuvr >/dev/null && \
    '$tool' --inspect lv.nuvr | grep -q 'packets,'"
  rm -f lv.nuvr
done
while IFS='|' read -r args words; do
  fails "[$args] refused" "$words" "$tool" $args text -o refused.nuvr
  check "[$args] wrote nothing" test ! -e refused.nuvr
done <<'CASES'
--format=v2 -5|level 5 is out of range
--format=v2 -4|level 4 is out of range
--format=v1 -13|level 13 is out of range
--format=v1 -19|level 19 is out of range
--format=v3|unknown format
-0|level 0 is out of range
--max-packet=0|--max-packet=0 is out of range
--window-log=0|--window-log=0 is out of range
--table-log=0|--table-log=0 is out of range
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

# A record longer than its packet is damaged, for both formats.
printf 'abcabcabcabc' > abc
for v in 1 2; do
  "$tool" -q -f --format=v$v abc -o abc.nuvr
  len=$(od -An -tu2 -j16 -N2 abc.nuvr | tr -d ' ')
  grown=$((len + 3))
  { head -c 16 abc.nuvr
    printf "\\x$(printf %02x $((grown & 255)))\\x$(printf %02x $((grown >> 8)))"
    tail -c +19 abc.nuvr | head -c "$len"
    printf 'JNK'
    tail -c 18 abc.nuvr; } > junk.nuvr
  check "v$v record rebuilt" bash -c "'$tool' -t abc.nuvr"
  fails "v$v -t of a record with 3 bytes after its packet" "after the packet" "$tool" -t junk.nuvr
  fails "v$v -d of it" "after the packet" "$tool" -dc junk.nuvr
done
rm -f abc abc.nuvr junk.nuvr

# Outputs that are not regular files are written in place, never replaced;
# a symbolic link is a name to replace (with -f), never a way to its target.
"$tool" -q -f text.orig -o text.nuvr
mkfifo fifo
timeout 20 cat fifo > from-fifo &
check "-o a FIFO, without -f" "$tool" -q -d -o fifo text.nuvr
wait
check "the FIFO is still a FIFO" test -p fifo
check "the FIFO carried the content" cmp from-fifo text.orig
cp text.nuvr into-fifo.nuvr
timeout 20 cat fifo > /dev/null &
check "-d --rm -o a FIFO" "$tool" -q -d --rm -o fifo into-fifo.nuvr
wait
check "keeps the input: the data went elsewhere" test -f into-fifo.nuvr
rm -f into-fifo.nuvr
if [ "$(id -u)" = 0 ]; then
  mknod null c 1 3
  check "-d -f -o a character device" "$tool" -q -d -f -o null text.nuvr
  check "-o a character device, without -f" "$tool" -q -d -o null text.nuvr
  check "the device is still a device" test -c null
  cp text.orig into-null
  check "--rm -o a character device" "$tool" -q --rm -o null into-null
  check "keeps the input" test -f into-null
  rm -f into-null
  rm null
fi
echo old > real
ln -s real link
ln -s nowhere dangling
ln -s loop loop
for l in link dangling loop; do
  fails "-o a $l symlink without -f" "symbolic link" "$tool" -q -d -o $l text.nuvr
  check "the $l symlink is untouched" test -L $l
  check "-f -o a $l symlink" "$tool" -q -d -f -o $l text.nuvr
  check "-f replaced the $l symlink itself by the file" bash -c "test ! -L $l && cmp $l text.orig"
done
check "the link's file is untouched" grep -qx old real
check "the dangling symlink's target was not made" test ! -e nowhere
# A name the user gave may lead through a link to a device or FIFO.
ln -s fifo to-fifo
timeout 20 cat fifo > from-fifo &
check "-o a symlink to a FIFO" "$tool" -q -d -o to-fifo text.nuvr
wait
check "the FIFO behind the link carried the content" cmp from-fifo text.orig
check "the link to the FIFO stays" test -L to-fifo
rm -f fifo from-fifo to-fifo real link dangling loop

# A hostile tree: links planted where outputs go, and where -r looks for
# inputs.  The output's name is replaced (with -f) or refused, never written
# through, and -r follows no link; the same as root and as another user,
# whose victim sits in a folder it may write (so that a rename over it would
# succeed).  hostile_tree WHO RUN... runs the tool, and makes the tree,
# through RUN in the current folder.
hostile_tree() {
  local who=$1; shift
  "$@" sh -c 'echo secret > victim && chmod 644 victim && mkdir evil && echo data > evil/x'
  local facts
  facts=$(stat -c '%a %u %i' victim)
  "$@" "$tool" -q evil/x
  "$@" sh -c 'rm evil/x && ln -s ../victim evil/x'
  fails "$who: -d -r over a link at the output, without -f" "symbolic link" "$@" "$tool" -q -d -r evil
  check "$who: the link stays" test -L evil/x
  check "$who: -d -r -f over a link at the output" "$@" "$tool" -q -d -r -f evil
  check "$who: the link itself was replaced by the file" bash -c "test ! -L evil/x && grep -qx data evil/x"
  check "$who: the link's target is untouched" bash -c "grep -qx secret victim && test \"\$(stat -c '%a %u %i' victim)\" = '$facts'"
  "$@" sh -c 'echo data > f && ln -s victim f.nuvr'
  check "$who: -f compresses over a link at the output" "$@" "$tool" -q -f f
  check "$who: the compressed link was replaced" bash -c "test ! -L f.nuvr && '$tool' -dc f.nuvr | grep -qx data"
  check "$who: and its target is untouched" grep -qx secret victim
  "$@" sh -c 'rm -f evil/x.nuvr && ln -s ../victim evil/planted && ln -s evil linked-tree'
  check "$who: -r compresses the tree" "$@" "$tool" -q -r evil
  check "$who: -r follows no link to an input" test ! -e evil/planted.nuvr -a -f evil/x.nuvr
  fails "$who: -r refuses a link named as its tree" "symbolic link" "$@" "$tool" -q -r linked-tree
  rm -rf evil f f.nuvr linked-tree victim
}
hostile_tree "$(id -un)" env
if [ "$(id -u)" = 0 ]; then
  # As root the output takes the input's owner and set-id mode, on the
  # file the tool made, and nothing else changes hands.
  mkdir evil
  echo data > evil/x
  "$tool" -q evil/x && rm evil/x
  echo secret > victim
  ln -s ../victim evil/x
  chown -R nobody evil
  chmod 4755 evil/x.nuvr
  check "root: -d -r -f in a tree another user owns" "$tool" -q -d -r -f evil
  check "root: the new file has the input's owner and mode" test "$(stat -c '%U %a' evil/x)" = "nobody 4755"
  check "root: the victim keeps its owner and mode" test "$(stat -c '%U %a' victim)" = "root 644"
  rm -rf evil victim
  mkdir -m 777 as-nobody
  cd as-nobody
  tool=$others_tool hostile_tree nobody setpriv --reuid=nobody --regid=nogroup --clear-groups
  cd "$work"
  rm -rf as-nobody
fi

# A folder of the tree swapped for a link while -r works in it: the tool
# keeps working in the folder it walked (it holds it open), so nothing
# lands where the link leads.  The tool is stopped once it has both its
# input and its unnamed output open in that folder.
mkdir -p swap/sub outside
head -c 8000000 /dev/urandom > swap/sub/big
"$tool" -q -9 -r swap 2>swap.err & pid=$!
while kill -0 $pid 2>/dev/null && [ "$(ls -l /proc/$pid/fd 2>/dev/null | grep -c '/swap/sub/')" -lt 2 ]; do :; done
kill -STOP $pid
mv swap/sub swap/walked
ln -s ../outside swap/sub
kill -CONT $pid
wait $pid
check "-r with its folder swapped for a link" test $? -eq 0
check "the output is in the folder that was walked" bash -c "'$tool' -dc swap/walked/big.nuvr | cmp - swap/walked/big"
check "nothing went where the link leads" test -z "$(ls -A outside)"
rm -rf swap outside swap.err

# --rm removes only the file it read, and only once its output is on disk.
# An input renamed and replaced while the tool runs (the tool is stopped
# once it has the input open) stays, with a warning and exit status 2.
head -c 8000000 /dev/urandom > log
cp log log.orig
"$tool" -q -9 --rm log 2>rm.err & pid=$!
while kill -0 $pid 2>/dev/null && ! ls -l /proc/$pid/fd 2>/dev/null | grep -q "/log$"; do :; done
kill -STOP $pid
mv log log.1
echo new > log
kill -CONT $pid
wait $pid
check "--rm of a replaced input warns with exit status 2" test $? -eq 2
check "and says so" grep -q "log: not removed: its name now stands for another file" rm.err
check "the new file of that name is kept" grep -qx new log
check "the output holds what was read" bash -c "'$tool' -dc log.nuvr | cmp - log.orig"
rm -f log log.1 log.orig log.nuvr rm.err
mkfifo pipe-in
(timeout 20 cat text.orig > pipe-in) &
warns "--rm of a FIFO input keeps it" "not a regular file" "$tool" -q --rm pipe-in
wait
check "the FIFO is still there" test -p pipe-in
rm -f pipe-in pipe-in.nuvr
if [ "$(id -u)" = 0 ]; then
  mknod nulldev c 1 3
  warns "--rm of a device input keeps it" "not a regular file" "$tool" -q --rm nulldev
  check "the device is still there" test -c nulldev
  rm -f nulldev nulldev.nuvr
fi
cp noise r.bin
if strace -f -qq -e trace=fsync,unlink,unlinkat -o r.trace true 2>/dev/null; then
  # (The leak checker does not run under ptrace.)
  check "--rm under strace" env ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    strace -f -qq -e trace=fsync,unlink,unlinkat -o r.trace "$tool" -q --rm r.bin
  check "the output and its folder are synced before the input goes" \
    bash -c "grep -v ENOENT r.trace | grep -o 'fsync\|unlink.*r\.bin\"' | tr '\n' ' ' | grep -q '^fsync fsync unlink'"
else
  echo "note: strace cannot trace here; the sync before --rm is not checked"
fi
rm -f r.bin r.bin.nuvr r.trace

# -r reports each entry it cannot read, goes on, and exits with 2.  Root
# reads everything, so as root this runs as another user.
run_as=env walker=$tool
[ "$(id -u)" = 0 ] && run_as="setpriv --reuid=nobody --regid=nogroup --clear-groups" walker=$others_tool
mkdir -m 777 walk
$run_as bash -c "mkdir -p walk/tree/a walk/tree/b walk/tree/c && echo 1 > walk/tree/a/f && echo 2 > walk/tree/c/g &&
  chmod 000 walk/tree/b"
warns "-r past an unreadable folder" "walk/tree/b: Permission denied" $run_as "$walker" -q -r walk/tree
check "-r did the rest of the tree" test -f walk/tree/a/f.nuvr -a -f walk/tree/c/g.nuvr
warns "-t -r past it too" "walk/tree/b" $run_as "$walker" -t -r walk/tree
chmod 755 walk/tree/b
rm -rf walk

# -b holds a file whole: it takes regular files (up to 1 GiB) and standard
# input, and refuses a device, which may never end.
fails "-b of /dev/zero" "not a regular file" "$tool" -b /dev/zero
truncate -s 1073741825 sparse
fails "-b of a file beyond 1 GiB" "longer than" "$tool" -b sparse
rm -f sparse
check "-b of standard input" bash -c "'$tool' -b - < text.orig | grep -q '^v1'"

# Names are printed with their control characters escaped: no second line
# forged, no escape sequence reaching the terminal.
odd=$'odd\nname\e[31m'
cp text.orig "$odd"
check "compress a name with a newline and an escape" bash -c "'$tool' \"\$1\" 2>odd.err" - "$odd"
check "its summary line is escaped" bash -c "grep -qF 'odd\\nname\\x1b[31m: ' odd.err && [ \$(wc -l < odd.err) = 1 ]"
fails "an error about that name" 'odd\\nname\\x1b\[31m' "$tool" -d "$odd"
check "no raw escape in the message" bash -c "! grep -q $'\e' .err"
rm -f "$odd" "$odd.nuvr" odd.err

# Names as long as the file system allows: the unfinished output's name
# is short whatever the target's.
long=$(printf 'n%.0s' $(seq 250))
cp noise "$long"
check "a 255-character output name" "$tool" -q "$long"
rm "$long"
check "back from a 255-character input name" "$tool" -q -d "$long.nuvr"
check "the long round trip" cmp "$long" noise
rm -f "$long" "$long.nuvr"

# --inspect checks the magic number before it reads on, and streams.  (The
# address sanitizer's shadow memory does not fit under a limit.)
limit="ulimit -v 300000;"
[ -n "${ASAN_OPTIONS:-}" ] && limit=
fails "--inspect of 1 GB of zeros, in 300 MB" "magic" \
  bash -c "$limit head -c 1G /dev/zero | '$tool' --inspect -"
check "--inspect from a pipe, in 300 MB" \
  bash -c "$limit cat text.nuvr | '$tool' --inspect - | grep -q 'packets,'"

# Signals: ignored ones stay ignored (nohup, trap ''); SIGTERM removes the
# unfinished output.  The input is a FIFO, so the tool waits in the middle
# (opened for reading and writing, so that no open waits for the tool).
mkfifo feed
(trap '' INT HUP; exec "$tool" -q feed -o fed.nuvr) & pid=$!
exec 3<>feed
sleep 0.5
kill -INT $pid; kill -HUP $pid
timeout 20 cat text.orig >&3; exec 3>&-
wait $pid
check "ignored SIGINT and SIGHUP stay ignored" test $? -eq 0
check "the output of an ignored signal is whole" bash -c "'$tool' -dc fed.nuvr | cmp - text.orig"
("$tool" -q feed -o killed.nuvr) & pid=$!
exec 3<>feed
sleep 0.5
kill -TERM $pid
wait $pid
check "SIGTERM stops the tool" test $? -ne 0
exec 3>&-
only_files "SIGTERM leaves no output" text.nuvr text.orig noise noise.nuvr empty fed.nuvr feed

# A target that appears while the tool runs is not overwritten.
("$tool" -q feed -o race.nuvr 2>race.err) & pid=$!
exec 3<>feed
sleep 0.5
echo precious > race.nuvr
timeout 20 cat text.orig >&3; exec 3>&-
wait $pid
check "a target created meanwhile fails the job" test $? -eq 1
check "and says so" grep -q "created while" race.err
check "and is kept" grep -qx precious race.nuvr
rm -f race.nuvr race.err fed.nuvr

# An input that shrinks or grows while it is read is an error.  The output
# is a FIFO, so the tool waits after it took the input's size.
head -c 8000000 /dev/urandom > changing.src
mkfifo slow
for change in "truncate -s 1000000 changing" "cat noise >> changing"; do
  cp changing.src changing
  ("$tool" -q --format=v1 changing -o slow 2>changed.err) & pid=$!
  sleep 0.5
  bash -c "$change"
  timeout 20 cat slow >/dev/null
  wait $pid
  check "[$change] fails" test $? -eq 1
  check "[$change] says so" grep -q "changed while it was read" changed.err
done
rm -f changing changing.src changed.err slow feed

# Concatenated containers are one content, for -d, -t and -l.
"$tool" -q -f --format=v1 noise -o n1.nuvr
check "concatenated containers expand to the joined contents" \
  bash -c "cat text.nuvr n1.nuvr text.nuvr | '$tool' -d | cmp - <(cat text.orig noise text.orig)"
cat text.nuvr n1.nuvr > joined.nuvr
check "-t of concatenated containers" "$tool" -t joined.nuvr
check "-l of concatenated containers" "$tool" -l joined.nuvr
check "-l counts them" grep -q "2 containers" .last
printf 'x' >> joined.nuvr
fails "junk after concatenated containers" "after the end record" "$tool" -t joined.nuvr
rm -f n1.nuvr joined.nuvr

# The output keeps the input's mode and times and, as root, its owner.
cp text.orig kept
chmod 640 kept
touch -d '2001-02-03 04:05:06.123456789' kept
[ "$(id -u)" = 0 ] && chown 1234:5678 kept
check "compress keeping facts" "$tool" -q --rm kept
check "compressed: same mode, time" test "$(stat -c '%a %y' kept.nuvr)" = "640 2001-02-03 04:05:06.123456789 +0000"
check "decompress keeping facts" "$tool" -q --rm -d kept.nuvr
check "decompressed: same mode, time" test "$(stat -c '%a %y' kept)" = "640 2001-02-03 04:05:06.123456789 +0000"
[ "$(id -u)" = 0 ] && check "owner and group kept" test "$(stat -c '%u:%g' kept)" = "1234:5678"
rm -f kept

# Messages: no summary when the output is standard output, unless -v;
# -dt tests; unknown options say so; options the format ignores warn.
check "compress to stdout" bash -c "'$tool' -c text.orig 2>summary >/dev/null"
check "no summary line for stdout" test ! -s summary
check "-v shows it" bash -c "'$tool' -v -c text.orig 2>&1 >/dev/null | grep -q -- '->'"
check "a summary line for a file" bash -c "'$tool' -f text.orig 2>&1 | grep -q -- '->'"
check "-dt tests" "$tool" -dt text.nuvr
check "-dt writes nothing" test ! -e text.orig.out
fails "unknown option with a value" "unknown option --frobnicate" "$tool" --frobnicate=3 text.orig
fails "a flag with a value" "takes no value" "$tool" --keep=3 text.orig
for format in --format=v2 "--format=v1 --format=v2"; do
  check "--table-log with [$format] warns" bash -c "'$tool' $format --table-log=12 -c text.orig 2>&1 >/dev/null | \
    grep -q 'warning: --table-log is ignored'"
done
check "--table-log with the default format does not warn" bash -c "! '$tool' --table-log=12 -c text.orig 2>&1 >/dev/null | \
  grep -q warning"
check "--table-log with -b runs version 1 and does not warn" bash -c "! '$tool' -b --table-log=12 empty 2>&1 | \
  grep -q warning"
rm -f summary

# Terminals: standard input from one is refused unless -f; compressed data
# goes to one only with -c or -f.
check "stdin terminal refused" bash -c "script -qec \"'$tool' -d; echo rc=\\\$?\" /dev/null </dev/null | \
  tr -d '\r' | grep -q 'stdin is a terminal'"
check "stdout terminal refused" bash -c "script -qec \"'$tool' < text.orig; echo rc=\\\$?\" /dev/null </dev/null | \
  tr -d '\r' | grep -q 'rc=1'"
check "stdout terminal with -c" bash -c "script -qec \"'$tool' -c < empty; echo rc=\\\$?\" /dev/null </dev/null | \
  tr -d '\r' | grep -q 'rc=0'"

# -r: the files of a tree, there and back.
mkdir -p tree/sub
cp text.orig tree/a
cp noise tree/sub/b
check "-r compresses a tree" "$tool" -q -r --rm tree
check "-r made FILE.nuvr beside each file" test -f tree/a.nuvr -a -f tree/sub/b.nuvr -a ! -e tree/a
check "-r decompresses a tree" "$tool" -q -r -d --rm tree
check "-r round trip" bash -c "cmp tree/a text.orig && cmp tree/sub/b noise && test ! -e tree/a.nuvr"
fails "a directory without -r" "use -r" "$tool" -q tree
rm -rf tree

# Version 2 picks a small ring for a small file; a pipe gets the default.
head -c 1000 text.orig > small
check "small file" "$tool" -q --format=v2 small
check "small file: small ring" bash -c "'$tool' -l small.nuvr | grep -q 'windowLog=13 '"
check "a pipe: the stream default ring" bash -c "cat small | '$tool' --format=v2 | '$tool' -l | grep -q 'windowLog=16 '"
rm -f small small.nuvr

check "help" "$tool" -h
check "version" "$tool" --version
check "bench" "$tool" -b --format=v2 empty
check "bench output" grep -q "^v2" .last

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
