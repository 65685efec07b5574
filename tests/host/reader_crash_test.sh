#!/usr/bin/env bash
# kovra-report crash on a real i686 program and its debug file: our frames as function and
# file:line, a debug file of another build or none said in one line, a report that carries a
# bug report, and the summary that says so.
#   reader_crash_test.sh READER PROBE_DIR PROBE_SOURCE NM OBJCOPY
set -u
reader=$1 probe=$2 source=$3 nm=$4 objcopy=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The build id as the CodeView record holds it, read with standard tools: the 16 bytes after
# "RSDS" in file order, then the age.
exe="$probe/GetKovraInfo.exe"
rsds=$(grep -obUa RSDS "$exe" | head -1 | cut -d: -f1)
[ -n "$rsds" ] || fail "no CodeView record in $exe"
id="$(od -An -v -tx1 -j $((rsds + 4)) -N16 "$exe" | tr -d ' \n')-$(od -An -tu4 -j $((rsds + 20)) -N4 "$exe" | tr -d ' ')"
# The offset of demo::Known (its symbol less the image base) and the line it is on.
known=$("$nm" "$probe/unstripped.exe" | awk '$3 == "__ZN4demo5KnownEi" { print $1 }')
[ -n "$known" ] || fail "no demo::Known in the probe"
offset=$(printf '0x%X' $((0x$known - 0x00400000)))
next=$(printf '0x%X' $((0x$known - 0x00400000 + 1)))
line=$(grep -n "int Known" "$source" | cut -d: -f1)
at=$(printf '0x%08X' $((0x$known))) at_next=$(printf '0x%08X' $((0x$known + 1)))
# An address inside the inlined demo::Twice, from the debug information's record of the inlined
# call (its low address, or the first non-empty range of its ranges).
objdump=${nm%nm}objdump
inlined_line=$(grep -n "the inlined line" "$source" | cut -d: -f1)
call_line=$(grep -n "the call inlined" "$source" | cut -d: -f1)
call=$("$objdump" --dwarf=info "$probe/unstripped.exe" 2>/dev/null | awk -v line="$call_line" '
  /DW_TAG_inlined_subroutine/ { inl = 1; low = ""; rng = ""; next }
  /DW_TAG_/ { inl = 0 }
  inl && /DW_AT_low_pc/ { low = $NF }
  inl && /DW_AT_ranges/ { rng = $NF }
  inl && /DW_AT_call_line/ && $NF == line { print (low != "" ? "pc " low : "ranges " rng); exit }')
case "$call" in
  "pc "*) inside=${call#pc } ;;
  "ranges "*)
    list=$(printf '%08x' $((${call#ranges })))
    inside=0x$("$objdump" --dwarf=Ranges "$probe/unstripped.exe" 2>/dev/null | awk -v at="$list" '
      $1 == at { found = 1 }
      found && $2 ~ /^[0-9a-f]+$/ && $3 ~ /^[0-9a-f]+$/ && $2 != $3 { print $2; exit }') ;;
  *) fail "no inlined call of demo::Twice in the probe's debug information" ;;
esac
[ "$inside" != 0x ] || fail "no address of the inlined call"
inside_offset=$(printf '0x%X' $((inside - 0x00400000)))

# A bug report as the writer writes it (CRLF): the faulting instruction at demo::Known, a return
# address just after its first byte, a frame in a system DLL and one in no module.
report() {  # report BUILD_ID
  printf '%s\r\n' "=== GetKovraInfo bug report ===" "Time UTC: 2026-12-11 18:20:05" \
    "Time local: 2026-12-11 19:20:05" "Version: 3.1.0.12" "Build id: $1" \
    'Program: C:\Users\ann\Downloads\GetKovraInfo.exe' "Outcome: the program ended" \
    "--- Exception ---" "Code: 0xC0000094 integer divide by zero" \
    "At: $at GetKovraInfo.exe+$offset" "Thread: 0x000004D2" \
    "--- Registers ---" "EIP=0x00401000 ESP=0x0022FE10 EBP=0x0022FE28 EFLAGS=0x00010246" \
    "--- Stack of thread 0x000004D2 (faulting) ---" \
    "#00 $at GetKovraInfo.exe+$offset" "#01 $at_next GetKovraInfo.exe+$next" \
    "#02 0x7C817077 kernel32.dll+0x17077 RegisterWaitForInputIdle+0x49 (scanned)" \
    "#03 0x12345678 ?" \
    "--- Modules ---" \
    '0x00400000 0x00010000 3.1.0.12 2026-12-11 10:00:00 C:\Users\ann\Downloads\GetKovraInfo.exe' \
    "=== end of bug report ==="
}
report "$id" >"$work/bugreport.txt"
printf '%s\r\n' "=== GetKovraInfo bug report ===" "Build id: $id" \
  'Program: C:\GetKovraInfo.exe' "--- Stack of thread 0x000004D2 (faulting) ---" \
  "#00 $(printf '0x%08X' $((inside))) GetKovraInfo.exe+$inside_offset" \
  "=== end of bug report ===" >"$work/inlined.txt"
other="ffffffffffffffffffffffffffffffff-1"
report "$other" >"$work/other.txt"
mkdir -p "$work/empty" "$work/beside"
cp "$work/bugreport.txt" "$work/beside/bugreport.txt"
cp "$probe/GetKovraInfo.debug" "$work/beside/"
# A debug file whose CodeView record was taken out: the build id is read from the stripped
# program beside it.
mkdir -p "$work/no_record"
"$objcopy" --remove-section=.buildid "$probe/GetKovraInfo.debug" "$work/no_record/GetKovraInfo.debug" 2>/dev/null
cp "$exe" "$work/no_record/"

python3 - "$work" <<'PY'
import sys, zipfile
w = sys.argv[1]
bug = open(w + "/bugreport.txt", "rb").read()
with zipfile.ZipFile(w + "/carried.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("Users/ann/GetInfoDir/Kovra_Debug_Info.txt", "\ufeffVersion:1.0\r\n".encode("utf-16-le"))
    z.writestr("Users/ann/GetInfoDir/GetInfoBugReport.txt", bug + bug.replace(b"0xC0000094 integer divide by zero", b"0xC0000005 access violation").replace(b"Users\\ann", "Users\\zoë".encode()))
open(w + "/junk.txt", "wb").write(b"\x01\x02\x03 nothing here\n")
PY

symbolised="#00 $at GetKovraInfo.exe\+$offset  demo::Known\(int\) .*crash_symbols_probe.cpp:$line"
returned="#01 $at_next GetKovraInfo.exe\+$next  demo::Known\(int\) .*crash_symbols_probe.cpp:$line"
# want exit|what the output holds (an extended regular expression; ! for "not")|command line
rows=$(cat <<ROWS
0|$symbolised|crash $work/bugreport.txt --symbols $probe
0|$returned|crash $work/bugreport.txt --symbols $probe
0|^  #00 0x[0-9A-F]{8} GetKovraInfo.exe\+$inside_offset  Twice .*crash_symbols_probe.cpp:$inlined_line$|crash $work/inlined.txt --symbols $probe
0|^      inlined into demo::Known\(int\) .*crash_symbols_probe.cpp:$call_line$|crash $work/inlined.txt --symbols $probe
0|#02 0x7C817077 kernel32.dll\+0x17077 RegisterWaitForInputIdle\+0x49 \(scanned\)$|crash $work/bugreport.txt --symbols $probe
0|Symbols: $probe/GetKovraInfo.debug \(build id $id\)|crash $work/bugreport.txt --symbols $probe
0|$symbolised|crash $work/beside/bugreport.txt
0|Symbols: .*GetKovraInfo.debug is of build $id, the report of build $other; our frames as module\+offset|crash $work/other.txt --symbols $probe
0|!demo::Known|crash $work/other.txt --symbols $probe
0|Symbols: no debug file \(.*empty/GetKovraInfo.debug\)|crash $work/bugreport.txt --symbols $work/empty
0|read from the program beside it|crash $work/bugreport.txt --symbols $work/no_record
0|$symbolised|crash $work/bugreport.txt --symbols $work/no_record
0|Bug report 2 of 2|crash $work/carried.zip --symbols $probe
0|$symbolised|crash $work/carried.zip --symbols $probe
0|^Program: C:.Users.zoë.Downloads.GetKovraInfo.exe$|crash $work/carried.zip --symbols $probe
0|^Program: C:.Users.zoë.Downloads.GetKovraInfo.exe$|show $work/carried.zip GetInfoBugReport.txt
0|^Bug report: +2 reports in GetInfoBugReport.txt, the newest: 0xC0000005 access violation at GetKovraInfo.exe\+$offset|summary $work/carried.zip
0|"bug_report": \{"reports": 2, "newest_exception": "0xC0000005 access violation at GetKovraInfo.exe\+$offset"\}|summary $work/carried.zip --json
2|without GetInfoBugReport.txt|crash $(dirname "$0")/reports/machine.log
2|no bug report in|crash $work/junk.txt
2|cannot read|crash $work/missing.txt
ROWS
)
failed=0
while IFS='|' read -r want expect line; do
  read -r -a words <<<"$line"
  out=$("$reader" "${words[@]}" 2>&1)
  got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: kovra-report $line: exit $got, want $want: $(head -c 400 <<<"$out")"
    failed=1
  elif [ "${expect:0:1}" = "!" ]; then
    grep -Eq -- "${expect:1}" <<<"$out" && { echo "FAIL: kovra-report $line shows ${expect:1}"; failed=1; }
  elif ! grep -Eq -- "$expect" <<<"$out"; then
    echo "FAIL: kovra-report $line: no line like '$expect' in:"
    echo "$out"
    failed=1
  fi
done <<<"$rows"
[ $failed = 0 ] && echo "reader crash: ok"
exit $failed
