#!/usr/bin/env bash
# check_module_file.sh MODULE - the module file imports nothing and exports
# `Load` alone: no NEEDED entry, no undefined symbol, one defined dynamic
# symbol.  Prints what it found and exits non-zero on any difference.
set -euo pipefail
module=${1:?usage: check_module_file.sh MODULE}
fail=0

needed=$(readelf -d --wide "$module" | grep '(NEEDED)' || true)
if [ -n "$needed" ]; then echo "FAIL: $module needs shared libraries:"; echo "$needed"; fail=1; fi

undefined=$(nm -D --undefined-only "$module" | grep -v ' w ' || true)
weak=$(nm -D --undefined-only "$module" | grep ' w ' || true)
if [ -n "$undefined$weak" ]; then echo "FAIL: $module leaves symbols undefined:"; echo "$undefined$weak"; fail=1; fi

defined=$(nm -D --defined-only "$module" | awk '{print $3}' | sort)
if [ "$defined" != "Load" ]; then echo "FAIL: $module defines dynamic symbols other than Load:"; echo "$defined"; fail=1; fi

interp=$(readelf -l "$module" | grep -i 'interpreter' || true)
if [ -n "$interp" ]; then echo "FAIL: $module asks for a program interpreter"; fail=1; fi

[ $fail -eq 0 ] && echo "ok: $module exports Load alone, needs no library, leaves nothing undefined"
exit $fail
