#!/usr/bin/env bash
# Builds the release of one commit twice, from two fresh clones in different folders and at
# different times, and compares the unsigned outputs byte for byte: the tool, its debug file,
# the Windows reader and the Debian package (signatures carry their signing time and are not
# compared). Prints one line per file and exits 0 when all are identical.
#
#   check-reproducible.sh [--change-one-line] [--keep] [--against TREE] [COMMIT]
#
# COMMIT defaults to HEAD. --against TREE takes the first build from TREE, a tree of the same
# commit in which release.sh has run (its build/release-unsigned and dist/), so that one fresh
# build checks a release already made. --change-one-line then also shows that the check can fail: it
# changes one source line of the tool (the button's text) in the second clone, commits it there,
# rebuilds that clone (incrementally, same SOURCE_DATE_EPOCH) and must find the tool different
# from the first build's. --keep keeps the two clones (their dist/ folders hold complete
# releases); by default they are removed. Takes two release builds (about 2 x 8 minutes on two
# free cores) and, with --change-one-line, a short third.
set -Eeuo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
change_line=0 keep=0 commit=HEAD against=""
while [ $# -gt 0 ]; do
  case "$1" in
    --change-one-line) change_line=1 ;;
    --keep) keep=1 ;;
    --against)
      against=$(cd "${2:?--against needs a tree}" && pwd)
      shift
      ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) commit=$1 ;;
  esac
  shift
done
commit=$(git -C "$root" rev-parse --verify "$commit^{commit}")
epoch=$(git -C "$root" log -1 --format=%ct "$commit")
work=$(mktemp -d /tmp/kovra-reproducible.XXXXXX)
if [ "$keep" = 0 ]; then
  trap 'rm -rf "$work"' EXIT
fi
trap 'echo "check-reproducible: FAILED (line $LINENO: $BASH_COMMAND); logs in $work" >&2; trap - EXIT' ERR

# release NAME FOLDER: runs release.sh of the clone in FOLDER (its own build and dist folders)
# with the commit's time stamp; the log is NAME.log in the work folder.
release() {
  local name=$1 src=$2 started=$SECONDS
  echo "   building at $(date -u '+%H:%M:%S UTC') (log: $work/$name.log)"
  if ! SOURCE_DATE_EPOCH=$epoch KOVRA_RELEASE_DIST="$src/dist" bash "$src/scripts/release.sh" \
    >"$work/$name.log" 2>&1; then
    tail -30 "$work/$name.log" >&2
    false
  fi
  echo "   done in $((SECONDS - started)) s"
}

# build NAME FOLDER: a fresh clone of the commit in FOLDER, released.
build() {
  echo "== $1 build: cloning $commit into $2"
  git clone -q --no-hardlinks "$root" "$2"
  git -C "$2" checkout -q --detach "$commit"
  release "$1" "$2"
}

# compare: one line per file of the first and the second clone; sets differ to what differs.
compare() {
  differ=()
  local f
  for f in "${files[@]}"; do
    if cmp -s "$first/$f" "$second/$f"; then
      printf '   identical  %s  %s\n' "$(sha256sum "$first/$f" | cut -c1-16)" "$f"
    else
      printf '   DIFFERENT  %s\n' "$f"
      cmp "$first/$f" "$second/$f" | sed 's/^/              /' || true
      differ+=("$f")
    fi
  done
}

second=$work/second-build-folder/elsewhere/kovra
if [ -n "$against" ]; then
  first=$against
  built_from=$(cat "$first/build/release-unsigned/BUILT-FROM" 2>/dev/null || true)
  [ "$built_from" = "$commit $epoch" ] ||
    { echo "$first holds no release of commit $commit with time stamp $epoch ($built_from)" >&2; exit 2; }
  echo "== first build: the release made in $first"
else
  first=$work/first/kovra
  build first "$first"
  # A different clock for the second build, whatever the first took.
  sleep 2
fi
build second "$second"

version=$(bash -c 'source "$1/scripts/release-lib.sh" && project_version "$1/CMakeLists.txt"' _ "$first")
arch=$(dpkg --print-architecture)
files=(build/release-unsigned/GetKovraInfo.exe build/release-unsigned/GetKovraInfo.debug
  build/release-unsigned/kovra-report.exe "dist/kovra-report_${version}_${arch}.deb")
echo "== comparing (commit $commit, SOURCE_DATE_EPOCH $epoch)"
compare
status=0
if [ ${#differ[@]} -eq 0 ]; then
  echo "RESULT: reproducible: both builds gave the same bytes"
else
  echo "RESULT: NOT reproducible: ${differ[*]}" >&2
  status=1
fi

if [ "$change_line" = 1 ]; then
  echo "== can the check fail? one line of src/app/main_window_win.cpp changed in the second clone"
  sed -i 's/L"Click here to save report"/L"Click here to save the report"/' \
    "$second/src/app/main_window_win.cpp"
  if git -C "$second" diff --quiet; then
    echo "the line to change was not found" >&2
    false
  fi
  git -C "$second" -c user.name=check -c user.email=check@invalid commit -q -am "One line changed"
  KOVRA_RELEASE_REUSE_BUILD=1 release changed "$second"
  compare
  if printf '%s\n' "${differ[@]}" | grep -qx build/release-unsigned/GetKovraInfo.exe; then
    echo "RESULT: one changed source line changes the tool: the check can fail"
  else
    echo "RESULT: FAILED: a changed source line left the tool the same" >&2
    status=1
  fi
fi
if [ "$keep" = 1 ]; then
  echo "kept: $first and $second"
fi
exit $status
