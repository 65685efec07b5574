#!/usr/bin/env bash
# A run on a machine where a third-party in-process COM server faults when the security stage
# creates the firewall manager (an access violation inside that DLL): our faulty server of the
# tests registered for the manager's class in the prefix. The run must end with the usual
# message, exit code 0 and a report with every staging file; the firewall lines read as without
# a manager and the run log names the step and the fault.
#
#   run_faulty_com_e2e.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
env_sh="$here/../win/wine-env.sh"
out="$build/e2e-faulty-com"
rm -rf "$out"
# shellcheck source=tests/e2e/e2e_lib.sh
source "$here/e2e_lib.sh"
fail() { echo "FAIL: $*"; exit 1; }
to_win() { echo "Z:${1//\//\\}"; }

# The class as the tool's own view of the registry has it, saved and put back at the end.
server_key='HKLM\Software\Classes\CLSID\{304CE942-6E39-40D8-943A-B913C40C9CD4}\InprocServer32'
saved="$out/firewall-manager.reg"
wine_run reg export "$server_key" "$(to_win "$saved")" "$reg_view" /y >/dev/null 2>&1 || rm -f "$saved"
restore() {
  reg_quiet delete "$server_key" /f
  [ -f "$saved" ] && wine_run reg import "$(to_win "$saved")" "$reg_view" >/dev/null 2>&1
}
trap restore EXIT
reg_quiet add "$server_key" /ve /d "$(to_win "$build/tests/faulty_com.dll")" /f ||
  fail "cannot register the faulty server"
reg_quiet add "$server_key" /v ThreadingModel /d Both /f
rm -f "$desktop"/nf_logs_*.log
# The tool's own bug report is kept beside the program: a copy of its own, so the run starts
# without one.
tool_dir="$out/tool"
mkdir -p "$tool_dir"
cp "$build/GetKovraInfo.exe" "$tool_dir/"
TOOL_EXE="$tool_dir/GetKovraInfo.exe"

run_tool 120000 || fail "the run did not complete (the fault ended the process?)"
echo "$run_box_info"
[ "$run_text" = "The info file: Kovra_Debug_Info.zip has been saved to:|$report_win" ] ||
  fail "message box says '$run_text'"
[ "$run_code" = 0 ] || fail "exit code $run_code"
[ -e "$staging" ] && fail "staging folder still exists"
grep -q 'Unhandled page fault' "$out/tool.log" && fail "the fault reached Wine's own handler"

reader() {
  "$env_sh" "$build" run "$build/kovra-report.exe" "$@" </dev/null >"$out/reader.out" 2>&1
  local rc=$?
  tr -d '\r' <"$out/reader.out"
  return $rc
}
extracted="$out/report"
mkdir -p "$extracted"
reader extract "$(to_win "$report")" "$(to_win "$extracted")" >/dev/null || fail "cannot extract"
stored="$extracted/users/$(id -un)/Temp/GetInfoDir"
for name in Kovra_Debug_Info.txt GetInfoLog.txt GetInfoRun.txt uninstall.txt services.txt \
  SystemInfo.txt task.txt; do
  [ -f "$stored/$name" ] || fail "report lacks $name"
done
utf8() { iconv -f UTF-16 -t UTF-8 "$1" | tr -d '\r'; }
# No stage failed: the fault was that step's, inside the security stage.
[ -z "$(utf8 "$stored/GetInfoLog.txt")" ] || fail "GetInfoLog.txt: $(utf8 "$stored/GetInfoLog.txt")"
main_info=$(utf8 "$stored/Kovra_Debug_Info.txt")
grep -qzP '\[Windows FireWall\]\nHomeNetFwEnabled=False\nPublicNetFwEnabled=False\nFireWallEnabled=False\nFwObj=nil\n' \
  <<<"$main_info" || fail "the firewall lines are not those without a manager"
run_log=$(utf8 "$stored/GetInfoRun.txt")
grep -P '\tnote\tstage 4/security state\tfailed\t' <<<"$run_log" |
  grep -qP 'access violation \(exception 0xC0000005\) at faulty_com\.dll\+0x[0-9A-F]+, writing address 0x00000010, in creating the firewall manager' ||
  { echo "$run_log"; fail "the run log does not name the step and the fault"; }

# The fault left a bug report beside the program, and the report carries it.
[ -f "$tool_dir/bugreport.txt" ] || fail "no bugreport.txt beside the program"
bug_report="$stored/GetInfoBugReport.txt"
[ -f "$bug_report" ] || fail "report lacks GetInfoBugReport.txt"
[ "$(stat -c %s "$bug_report")" -le 100000 ] || fail "GetInfoBugReport.txt passes 100000 bytes"
bug_text=$(tr -d '\r' <"$bug_report")
for line in '^Outcome: the step went on \(in creating the firewall manager\)$' \
  '^Code: 0xC0000005 access violation$' '^At: 0x[0-9A-F]+ faulty_com\.dll\+0x[0-9A-F]+' \
  '^--- Stack of thread 0x[0-9A-F]+ \(faulting\) ---$' '^#01 0x[0-9A-F]+ ' \
  '^--- Modules ---$' 'GetKovraInfo\.exe$' '^--- System ---$' '^Windows: ' \
  '^--- Processes ---$' '^=== end of bug report ===$'; do
  grep -qP "$line" <<<"$bug_text" || fail "GetInfoBugReport.txt lacks a line like $line"
done
# Support's native reader turns our frames into function and file:line by the debug file.
native_reader="$build/../host/kovra-report"
if [ -x "$native_reader" ]; then
  crash_text=$("$native_reader" crash "$bug_report" --symbols "$build") ||
    fail "kovra-report crash failed: $crash_text"
  grep -qP '[a-z_]+\.(cpp|h):[0-9]+' <<<"$crash_text" ||
    { echo "$crash_text"; fail "kovra-report crash gave no function and line of ours"; }
fi
echo "PASS: a fault in the firewall manager's server cost only its step (${run_seconds}s)"
