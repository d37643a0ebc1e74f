# shellcheck shell=bash
# study_build.sh - sourced by the studies' scripts: sets root to the source
# tree and gives study_build, which makes a Release build of the study's
# targets and unpacks the Silesia files into BUILD_DIR/corpus.
#   NUVBENCH_CORPUS   the .bz2 Silesia files (default ../shared/corpus/silesia)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# study_build BUILD_DIR TARGET...
study_build() {
  local build=$1
  shift
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DNUVREDUC_WERROR=ON -DNUVREDUC_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target "$@" -j "${NUVREDUC_JOBS:-4}" >&2
  bash "$root/bench/unpack_corpus.sh" "${NUVBENCH_CORPUS:-$root/../shared/corpus/silesia}" "$build/corpus"
}
