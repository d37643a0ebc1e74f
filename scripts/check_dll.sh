#!/usr/bin/env bash
# check_dll.sh DLL - the Windows module file is what its Windows CE i386 host
# loads: a PE32 DLL for i386 with subsystem Windows CE GUI (9), an entry point,
# the one export `Load` under its plain name, base relocations, and no import,
# delay import or TLS directory.  Prints what it found and exits non-zero on
# any difference.
set -euo pipefail
dll=${1:?usage: check_dll.sh DLL}
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
nm=${NM:-i686-w64-mingw32-nm}
fail=0
bad() { echo "FAIL: $dll: $*"; fail=1; }

headers=$("$objdump" -p "$dll")
field() { awk -v name="$1" '$1 == name { print $2; exit }' <<<"$headers"; }
# Size of data directory entry $1 (hexadecimal index), as a number.
directory_size() {
  local size
  size=$(awk -v entry="$1" '$1 == "Entry" && $2 == entry { print $4; exit }' <<<"$headers")
  echo $((16#${size:-0}))
}

"$objdump" -f "$dll" | grep -q 'file format pei-i386' || bad "not a PE image for i386"
"$objdump" -f "$dll" | grep -q 'architecture: i386' || bad "machine is not i386"
[ "$(field Magic)" = 010b ] || bad "optional header magic $(field Magic), expected 010b (PE32)"
[ "$(field Subsystem)" = 00000009 ] || bad "subsystem $(field Subsystem), expected 00000009 (Windows CE GUI)"
grep -qx $'\tDLL' <<<"$headers" || bad "the image is not marked as a DLL"

entry=$(field AddressOfEntryPoint)
[ -n "$entry" ] && [ $((16#$entry)) -ne 0 ] || bad "no entry point"
# With symbols present, the entry point is DllMain and nothing else.
image_base=$(field ImageBase)
dllmain=$("$nm" "$dll" 2>/dev/null | awk '$3 == "_DllMain@12" { print $1 }' || true)
if [ -n "$dllmain" ] && [ $((16#$dllmain - 16#$image_base)) -ne $((16#$entry)) ]; then
  bad "the entry point is not DllMain"
fi

exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | awk '/^\t\[ *[0-9]+\]/ { print $NF }' || true)
count=$(awk '$1 == "Export" && $2 == "Address" && $3 == "Table" && NF == 4 { print $4; exit }' <<<"$headers")
count=$((16#${count:-0}))
[ "$exports" = Load ] && [ "$count" -eq 1 ] || bad "exports are '${exports//$'\n'/ }' ($count addresses), expected Load alone"

imports=$(grep 'DLL Name:' <<<"$headers" || true)
[ -z "$imports" ] || bad "imports from $(awk '{print $3}' <<<"$imports" | tr '\n' ' ')"
# An image without imports still has the import directory's null descriptor.
[ "$(directory_size 1)" -le 20 ] || bad "the import directory holds descriptors"
[ "$(directory_size d)" -eq 0 ] || bad "the image has delay imports"
[ "$(directory_size 9)" -eq 0 ] || bad "the image has a TLS directory (its callbacks would run before DllMain)"
# The tables that Load and Open hand out hold absolute addresses, and a CE
# loader may place the image anywhere.
[ "$(directory_size 5)" -gt 0 ] || bad "no base relocations"

[ $fail -eq 0 ] && echo "ok: $dll is PE32 i386, subsystem 9, exports Load alone, imports nothing, relocatable"
exit $fail
