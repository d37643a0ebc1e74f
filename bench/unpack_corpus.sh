#!/usr/bin/env bash
# unpack_corpus.sh - unpacks the bzip2-compressed Silesia files into a build
# tree, once (a file already unpacked is left as it is).
# usage: bash bench/unpack_corpus.sh SOURCE_DIR TARGET_DIR
set -euo pipefail
source_dir=$1
target_dir=$2
if ! ls "$source_dir"/*.bz2 >/dev/null 2>&1; then
  echo "unpack_corpus: no .bz2 files in $source_dir" >&2
  exit 1
fi
mkdir -p "$target_dir"
for packed in "$source_dir"/*.bz2; do
  name=$(basename "$packed" .bz2)
  if [ ! -s "$target_dir/$name" ]; then
    bzip2 -dc "$packed" > "$target_dir/$name.part"
    mv "$target_dir/$name.part" "$target_dir/$name"
  fi
done
