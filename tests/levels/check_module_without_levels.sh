#!/usr/bin/env bash
# check_module_without_levels.sh MODULE - the module file carries none of the
# level encoders: no symbol of nuvreduc::levels, version 2's step loop only
# in its exact instantiation, and text below 64 KiB (the module's own code is
# about 40 KiB).  The one-export check is
# scripts/check_module_file.sh.
set -euo pipefail
module=${1:?usage: check_module_without_levels.sh MODULE}
if nm -C "$module" 2>/dev/null | grep -q 'nuvreduc::levels'; then
  echo "FAIL: $module holds level encoder symbols"; exit 1
fi
if nm -C "$module" 2>/dev/null | grep 'encoder_core::' | grep -v 'FullLength' | grep -q .; then
  echo "FAIL: $module holds a version 2 encoder loop other than the exact one"; exit 1
fi
text=$(size -A "$module" | awk '$1 == ".text" {print $2}')
if [ "${text:-0}" -ge 65536 ]; then echo "FAIL: $module has $text bytes of text"; exit 1; fi
echo "ok: $module has no level encoder, $text bytes of text"
