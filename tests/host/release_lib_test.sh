#!/usr/bin/env bash
# The pieces of a release (scripts/release-lib.sh): the version read from the build, the tag
# rule, the clean-tree rule, the package built to the same bytes from differently made trees,
# and the Authenticode signing and its check (exit 77 when the Windows tools are missing).
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/release-lib.sh
source "$here/../../scripts/release-lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# want (a version, or "-" for refused)|the CMakeLists line
while IFS='|' read -r want line; do
  printf '%b\n' "$line" >"$work/CMakeLists.txt"
  got=$(project_version "$work/CMakeLists.txt" 2>/dev/null) || got=-
  [ "$got" = "$want" ] || fail "project_version of '$line': got '$got', want '$want'"
done <<'ROWS'
1.0.0.0|project(GetKovraInfo VERSION 1.0.0.0 LANGUAGES C CXX)
2.3|project(GetKovraInfo VERSION 2.3)
4.5.6|  project( GetKovraInfo  VERSION 4.5.6 )
7.0|# a comment\nproject(GetKovraInfo VERSION 7.0 LANGUAGES CXX)
-|project(Other VERSION 1.0)
-|project(GetKovraInfo LANGUAGES C)
-|project(GetKovraInfo VERSION 1.0)\nproject(GetKovraInfo VERSION 2.0)
-|# project(GetKovraInfo VERSION 1.0)
ROWS
project_version "$here/../../CMakeLists.txt" >/dev/null || fail "no version in the root CMakeLists.txt"

# want (ok or refused)|version|tags on the commit
while IFS='|' read -r want version tags; do
  # shellcheck disable=SC2086
  if check_release_tags "$version" $tags 2>/dev/null; then got=ok; else got=refused; fi
  [ "$got" = "$want" ] || fail "tags '$tags' with version $version: $got, want $want"
done <<'ROWS'
ok|1.0.0.0|
ok|1.0.0.0|v1.0.0.0
ok|1.0.0.0|nightly release-candidate
ok|1.0.0.0|v1.0.0.0 nightly
refused|1.0.0.0|v1.0.0.1
refused|1.0.0.0|v1.0
refused|1.0.0.0|v1.0.0.0 v2.0.0.0
ROWS

# Clean tree: only committed, unchanged files and ignored ones.
repo=$work/repo
git init -q "$repo"
printf 'ignored/\n' >"$repo/.gitignore"
echo one >"$repo/file.txt"
git -C "$repo" add -A
git -C "$repo" -c user.name=t -c user.email=t@invalid commit -q -m one
# want|what is done to the tree (undone after the row)
while IFS='|' read -r want change; do
  (cd "$repo" && eval "$change")
  if tree_is_clean "$repo" 2>/dev/null; then got=clean; else got=dirty; fi
  [ "$got" = "$want" ] || fail "tree after '$change': $got, want $want"
  git -C "$repo" reset -q --hard
  git -C "$repo" clean -q -fdx
done <<'ROWS'
clean|true
clean|mkdir ignored && touch ignored/out.bin
dirty|touch new.txt
dirty|echo two >file.txt
dirty|echo two >file.txt && git add file.txt
dirty|git rm -q file.txt
ROWS

# The package: the same files staged at other times, with another umask and in another folder
# give the same bytes; owner root, every time the given one.
stage_tree() {
  mkdir -p "$1/DEBIAN" "$1/usr/bin" "$1/usr/share/doc/kovra-report"
  printf '#!/bin/sh\necho hi\n' >"$1/usr/bin/kovra-report"
  echo "notes" >"$1/usr/share/doc/kovra-report/README"
  deb_control kovra-report 1.2.3.4 amd64 "libc6 (>= 2.34), libsqlite3-0 (>= 3.40)" 8 \
    >"$1/DEBIAN/control"
}
epoch=1700000000
(umask 022 && stage_tree "$work/a/root")
touch -d '2001-01-01' "$work/a/root/usr/bin/kovra-report"
build_deb "$work/a/root" "$work/a.deb" "$epoch" || fail "build_deb"
sleep 1
(umask 077 && stage_tree "$work/elsewhere/b/root" && chmod 0700 "$work/elsewhere/b/root/usr/bin/kovra-report")
build_deb "$work/elsewhere/b/root" "$work/b.deb" "$epoch" || fail "build_deb (second)"
cmp -s "$work/a.deb" "$work/b.deb" || fail "two packages of the same files differ"
members=$(dpkg-deb -c "$work/a.deb")
grep -q '^-rwxr-xr-x root/root .* 2023-11-14 22:13 ./usr/bin/kovra-report$' <<<"$members" ||
  fail "the program's member (mode, owner, time): $members"
if grep -v ' root/root ' <<<"$members" | grep -q .; then fail "a member not owned by root: $members"; fi
[ "$(dpkg-deb -f "$work/a.deb" Version)" = 1.2.3.4 ] || fail "the package's version"
dpkg-deb -f "$work/a.deb" Depends | grep -q libsqlite3-0 || fail "the package's Depends"
dpkg-deb -I "$work/a.deb" md5sums | grep -q ' usr/bin/kovra-report$' || fail "md5sums"

# Signing needs the cross compiler and osslsigncode.
for tool in i686-w64-mingw32-g++-posix osslsigncode openssl; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done
printf '#include <cstdio>\nint main() { std::puts("hi"); }\n' >"$work/hi.cpp"
i686-w64-mingw32-g++-posix -static "$work/hi.cpp" -o "$work/static.exe" || fail "compile"
i686-w64-mingw32-g++-posix "$work/hi.cpp" -o "$work/dynamic.exe" || fail "compile"
pe_self_contained "$work/static.exe" || fail "a static executable taken for one with runtime DLLs"
pe_self_contained "$work/dynamic.exe" 2>/dev/null && fail "an executable needing libstdc++-6.dll passed"

mkdir "$work/ca" "$work/other"
make_test_certificate "$work/ca" || fail "test certificate"
make_test_certificate "$work/other" || fail "second test certificate"
# The same key with a password, read from a file.
echo 'pass phrase' >"$work/password"
openssl pkey -in "$work/ca/test-key.pem" -aes256 -passout "file:$work/password" \
  -out "$work/ca/locked-key.pem" || fail "locked key"
# want (accepted or refused)|key|password file|CA file for the check
while IFS='|' read -r want key password ca; do
  key=${key/\$w/$work} password=${password/\$w/$work} ca=${ca/\$w/$work}
  rm -f "$work/signed.exe"
  if sign_exe "$work/static.exe" "$work/signed.exe" "$work/ca/test-cert.pem" "$key" "$password" \
    2>/dev/null && verify_signature "$work/signed.exe" "$ca" 2>/dev/null; then
    got=accepted
  else
    got=refused
  fi
  [ "$got" = "$want" ] || fail "signing with $key ($password), checked against '$ca': $got, want $want"
done <<'ROWS'
accepted|$w/ca/test-key.pem||$w/ca/test-cert.pem
accepted|$w/ca/locked-key.pem|$w/password|$w/ca/test-cert.pem
refused|$w/ca/test-key.pem||$w/other/test-cert.pem
refused|$w/ca/test-key.pem||
ROWS
verify_signature "$work/static.exe" "$work/ca/test-cert.pem" 2>/dev/null && fail "an unsigned executable passed"
echo "release pieces: all rows as expected"
