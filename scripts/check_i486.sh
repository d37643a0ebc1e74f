#!/usr/bin/env bash
# check_i486.sh FILE... - every instruction of each 32-bit x86 module file
# (NUVREDUC.so or NUVREDUC.dll) runs on an 80486: no instruction of a later
# processor, no x87 or vector register, no multi-byte nop and no endbr32.
# The last two matter although an emulated 486 runs them without complaint;
# a real one stops on them.  `tzcnt` as the compiler emits it is `rep bsf`,
# which every x86 runs as `bsf`, and stays allowed.  Prints each offending
# line with the function it sits in and exits non-zero when there is one.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: check_i486.sh FILE..." >&2; exit 2; }
objdump=${OBJDUMP:-objdump}

# Mnemonics beyond the 80486, as objdump prints them (AT&T syntax, so with
# a size suffix where there is one): the Pentium's cmpxchg8b, cpuid, rdtsc
# and model-specific registers, the Pentium Pro's cmov, fcmov, multi-byte
# nop and ud2, the fast system calls, fences and prefetches, the bit
# manipulation sets, and x87 arithmetic of every kind.
later='cmov[a-z]*|fcmov[a-z]*|cmpxchg8b|cmpxchg16b|cpuid|rdtscp?|rdmsr|wrmsr|rdpmc|rsm|ud2|nop[lwq]|endbr(32|64)'
later+='|sysenter|sysexit|syscall|sysret|[lms]fence|prefetch[a-z0-9]*|clflush[a-z]*|movnti|fxsave|fxrstor'
later+='|andn|bextr|blsi|blsmsk|blsr|bzhi|lzcnt|popcnt|movbe|crc32[bwlq]?|pdep|pext|sarx|shlx|shrx|rorx|mulx'
later+='|adcx|adox|xsave[a-z]*|xrstor[a-z]*|rdrand|rdseed|f[a-z0-9]+|emms|femms'
# Any x87, MMX, SSE, AVX or mask register as an operand.
registers='%(st|mm[0-7]|[xyz]mm[0-9]+|k[0-7])([^0-9a-z]|$)'

fail=0
for file in "$@"; do
  listing=$("$objdump" -d --no-show-raw-insn "$file")
  [ -n "$listing" ] || { echo "FAIL: $file: objdump shows no code"; fail=1; continue; }
  found=$(awk -v later="^($later)\$" -v registers="$registers" '
    /^[0-9a-f]+ <.*>:$/ { function_name = $2 }
    /^ *[0-9a-f]+:\t/ {
      split($0, parts, "\t")
      instruction = parts[2]
      mnemonic = instruction
      sub(/ .*/, "", mnemonic)
      # Prefixes print as words of their own: look past them.
      rest = instruction
      while (mnemonic ~ /^(rep|repz|repnz|repe|repne|lock|data16|addr16|cs|ds|es|ss|fs|gs|notrack|bnd)$/) {
        sub(/^[a-z0-9]+ +/, "", rest)
        mnemonic = rest
        sub(/ .*/, "", mnemonic)
      }
      if (mnemonic ~ later || instruction ~ registers) print function_name " " instruction
    }' <<<"$listing" | sed 's/  */ /g' | sort | uniq -c | sort -rn)
  if [ -n "$found" ]; then
    echo "FAIL: $file holds instructions an 80486 does not have (count, function, instruction):"
    echo "$found" | head -40
    fail=1
  else
    echo "ok: $file: $(grep -c $'^ *[0-9a-f]*:\t' <<<"$listing") instructions, all of the 80486"
  fi
done
exit $fail
