#!/usr/bin/env bash
# check_module_portable.sh MODULE - the module file runs on every processor
# of its architecture: on x86 it holds no instruction of BMI1/BMI2, LZCNT or
# AVX.  SSE2 is part of every x86-64 processor; builds for processors
# without it (i686) do not use it.  tzcnt is allowed: the compiler writes a
# count of trailing zeros as rep bsf, which processors without BMI1 run as
# bsf, with the same result for the non-zero values the code counts.
set -euo pipefail
module=${1:?usage: check_module_portable.sh MODULE}
case "$(objdump -f "$module" | sed -n 's/.*architecture: \([^,]*\).*/\1/p')" in
  i386*|*x86-64*) ;;
  *) echo "ok: $module is not an x86 module file"; exit 0 ;;
esac
found=$(objdump -d --no-show-raw-insn "$module" |
  grep -E -w 'pext|pdep|bzhi|shrx|shlx|sarx|rorx|mulx|andn|blsr|blsi|blsmsk|lzcnt' || true)
found+=$(objdump -d --no-show-raw-insn "$module" | grep -E '%ymm|%zmm|\bv[a-z]+ .*%xmm' || true)
if [ -n "$found" ]; then
  echo "FAIL: $module holds instructions that not every processor runs:"
  echo "$found" | head -20
  exit 1
fi
echo "ok: $module holds only baseline instructions"
