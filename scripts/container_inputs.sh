#!/usr/bin/env bash
# container_inputs.sh FOLDER BINARY - writes into FOLDER (emptied first) the
# inputs on which scripts/compare_containers.sh compares two builds: text,
# 200 KB of the program BINARY, incompressible noise (stored packets, raw
# tails), one long run, nothing at all, and 300 KB slices of four Silesia
# files when the corpus is beside the repository.
set -euo pipefail
folder=${1:?usage: container_inputs.sh FOLDER BINARY}
binary=${2:?usage: container_inputs.sh FOLDER BINARY}
root=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$folder"
mkdir -p "$folder"
: > "$folder/empty"
cat "$root"/include/*.h "$root"/src/*/*.cpp "$root"/src/*/*.h > "$folder/source"
head -c 200000 "$binary" > "$folder/binary"
head -c 200000 /dev/urandom > "$folder/noise"
head -c 150000 /dev/zero | tr '\0' 'a' > "$folder/run"
corpus=$root/../shared/corpus/silesia
for name in dickens x-ray xml mr; do
  if [ -r "$corpus/$name.bz2" ]; then
    (bzip2 -dc "$corpus/$name.bz2" 2>/dev/null || true) | head -c 300000 > "$folder/$name"
  fi
done
