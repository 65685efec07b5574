#!/usr/bin/env bash
# Redaction of a ~600 MB report (a main info file and a registry export in UTF-16 LE, a large
# product log, a database) packed and enciphered as the tool packs its reports
# (bench_redact_pack), identities planted throughout. Baseline in the same run: the shell
# pipeline doing the same work on the same report: decode (kovra-report decode), unzip, the
# same replacements by sed (UTF-16 files through iconv), the database dropped, zip -8, and
# openssl enc into the container. Prints both times, their ratio (baseline / ours, goal at least
# 1.0) and our peak memory; fails at 128 MB or more.
#   bench/redact_bench.sh [SIZE_MB]   (default 600; the bench preset's build)
set -eu
cd "$(dirname "$0")/.."
size_mb=${1:-600}
reader=build/bench/kovra-report
pack=build/bench/bench/bench_redact_pack
if [ ! -x "$reader" ] || [ ! -x "$pack" ]; then
  cmake --preset bench >/dev/null && cmake --build --preset bench --target kovra-report bench_redact_pack >/dev/null
fi
work=$(mktemp -d)
[ -n "${KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
python3 - "$work/tree" "$size_mb" <<'PY'
import os, random, sys
root, size_mb = sys.argv[1], int(sys.argv[2])
temp = os.path.join(root, "Users", "Kestrel", "AppData", "Local", "Temp")
os.makedirs(os.path.join(temp, "GetInfoDir", "PulseSync"))
os.makedirs(os.path.join(root, "Program Files", "Kovra", "Nimbrel Fetch", "Database"))
rnd = random.Random(1)
def utf16(path, lines, repeat=1):
    with open(path, "wb") as f:
        f.write(b"\xff\xfe")
        chunk = "".join(l + "\r\n" for l in lines).encode("utf-16-le")
        for _ in range(repeat):
            f.write(chunk)
head = ["Version:1.0.0.0", "Date:12/9/2026 9:46:03 PM", "*" * 81, "OS Name:\tWindows 10 x64",
        "ComputerName:\tKESTREL-PC", "Cur Users:\tKestrel[AdminKes]", "User Level:\t2000", ""]
rows = ["svc%05d.exe %6d %4d C:\\Users\\Kestrel\\AppData\\Roaming\\Tools\\svc%05d.exe" % (i, i * 7, i % 97, i)
        for i in range(4000)]
utf16(os.path.join(temp, "GetInfoDir", "Kovra_Debug_Info.txt"), head + rows, max(1, size_mb // 20))
utf16(os.path.join(temp, "GetInfoDir", "SystemInfo.txt"),
      ["Host Name:                 KESTREL-PC", "Domain:                    ACMECORP",
       "      [01]: 10.20.30.40", "      Physical Address: 3C-52-82-1A-2B-3C"])
utf16(os.path.join(temp, "GetInfoDir", "task.txt"),
      ["HostName:                             KESTREL-PC",
       "Run As User:                          ACMECORP\\Kestrel"])
path = "C:\\Users\\Kestrel\\AppData\\Roaming\\tool.exe".encode("utf-16-le") + b"\0\0\0\0"
hexes = ",".join("%02x" % b for b in path)
wrapped, line = [], '"Paths"=hex(7):'
for part in hexes.split(","):
    if len(line) + 3 > 79:
        wrapped.append(line + "\\"); line = "  "
    line += part + ","
wrapped.append(line.rstrip(","))
reg = ["Windows Registry Editor Version 5.00", ""]
for i in range(2000):
    reg += ["[HKEY_USERS\\S-1-5-21-1111111111-2222222222-3333333333-%d\\Software\\App%d]" % (1000 + i % 5, i)] + wrapped + \
           ['"Mail"="kestrel%d@acme-corp.com"' % (i % 50), ""]
utf16(os.path.join(temp, "SYS_FILE_RunStart_2.txt"), reg, max(1, size_mb // 100))
words = "update check download verify install retry connect server client session".split()
lines = []
for i in range(20000):
    lines.append("2026-12-09 21:%02d:%02d.%03d [%s] %s from 10.%d.%d.%d to KESTREL-PC as kestrel%d@acme-corp.com %s" % (
        i % 60, (i * 7) % 60, i % 1000, rnd.choice(words), " ".join(rnd.choice(words) for _ in range(6)),
        i % 4, (i * 3) % 256, (i * 11) % 255 + 1, i % 50, "ok" if i % 3 else "fail"))
chunk = ("\r\n".join(lines) + "\r\n").encode()
with open(os.path.join(temp, "GetInfoDir", "PulseSync", "update.log"), "wb") as f:
    target = size_mb * 3 // 4 << 20
    while f.tell() < target:
        f.write(chunk)
with open(os.path.join(root, "Program Files", "Kovra", "Nimbrel Fetch", "Database", "nbFetch.dbd"), "wb") as f:
    f.write(os.urandom(max(1, size_mb // 20) << 20))
PY
"$pack" "$work/tree" "$work/report.log"
rm -rf "$work/tree"
echo "report: $(( $(stat -c %s "$work/report.log") >> 20 )) MB enciphered, $size_mb MB of files"

/usr/bin/time -f "%e %M" -o "$work/ours" "$reader" redact "$work/report.log" "$work/ours.log" \
  --map "$work/ours.map" >/dev/null
read -r ours_s ours_kb <"$work/ours"
"$reader" summary "$work/ours.log" >/dev/null
"$reader" show "$work/ours.log" SystemInfo.txt | grep -q "KESTREL\|10.20.30.40\|ACMECORP" &&
  { echo "FAIL: a planted value is left"; exit 1; }

# The baseline: the same steps by the usual tools.
cat >"$work/pipeline.sh" <<'SH'
set -eu
reader=$1 work=$2
"$reader" decode "$work/report.log" -o "$work/plain.zip"
unzip -q "$work/plain.zip" -d "$work/unpacked"
rm "$work/plain.zip"
cat >"$work/script.sed" <<'SED'
s/KESTREL-PC/host0/gI
s/\bACMECORP\b/domain0/gI
s/\bAdminKes\b/user1/gI
s/\bKestrel\b/user0/gI
s/[A-Za-z0-9._%+-]\+@[A-Za-z0-9.-]\+\.[A-Za-z]\{2,\}/mail0@example.invalid/g
s/\b10\.[0-9]\{1,3\}\.[0-9]\{1,3\}\.[0-9]\{1,3\}\b/192.0.2.1/g
s/\b3C-52-82-1A-2B-3C\b/00-00-5E-00-53-00/gI
s/S-1-5-21-[0-9]\+-[0-9]\+-[0-9]\+/S-1-5-21-0-0-0/g
SED
find "$work/unpacked" -name '*.dbd' -delete
find "$work/unpacked" -type f | while IFS= read -r f; do
  if [ "$(head -c 2 "$f" | od -An -tx1 | tr -d ' ')" = fffe ]; then
    iconv -f UTF-16LE -t UTF-8 "$f" | LC_ALL=C sed -f "$work/script.sed" | iconv -f UTF-8 -t UTF-16LE >"$f.new"
  else
    LC_ALL=C sed -f "$work/script.sed" "$f" >"$f.new"
  fi
  mv "$f.new" "$f"
done
(cd "$work/unpacked" && zip -8 -r -q "$work/redacted.zip" .)
rm -rf "$work/unpacked"
size=$(stat -c %s "$work/redacted.zip")
key=$(python3 -c 'k=[0]*8
for j,c in enumerate(b"qzmvtrylbsed"): k[(j+1)%8]=(k[(j+1)%8]+c)%256
print(bytes(k).hex())')
{ cat "$work/redacted.zip"; head -c $(( (8 - size % 8) % 8 )) /dev/zero; } |
  openssl enc -des-ecb -provider legacy -provider default -K "$key" -nopad -out "$work/theirs.log"
python3 -c 'import struct,sys; open(sys.argv[1],"ab").write(struct.pack("<I", int(sys.argv[2])))' \
  "$work/theirs.log" "$size"
rm "$work/redacted.zip"
SH
/usr/bin/time -f "%e %M" -o "$work/theirs" bash "$work/pipeline.sh" "$(realpath "$reader")" "$work"
read -r theirs_s theirs_kb <"$work/theirs"
"$reader" summary "$work/theirs.log" >/dev/null

echo "redact: ${ours_s} s, peak $((ours_kb / 1024)) MB"
echo "baseline (decode, unzip, sed, zip -8, openssl enc): ${theirs_s} s"
echo "ratio baseline/ours: $(python3 -c "print(round($theirs_s / $ours_s, 2))") (goal at least 1.0)"
[ "$ours_kb" -lt $((128 * 1024)) ] || { echo "FAIL: redact used $((ours_kb / 1024)) MB"; exit 1; }
echo "redact benchmark: ok"
