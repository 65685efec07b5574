#!/usr/bin/env bash
# Builds a release from a clean tree into dist/:
#   GetKovraInfo.exe            the 32-bit tool, stripped and signed (SHA-1 with nested SHA-256)
#   GetKovraInfo.debug          its debug information (named by the executable's debug link)
#   kovra-report_<v>_<arch>.deb the reader for Debian, with its man page
#   kovra-report.exe            the reader for Windows (static, without the SQLite commands), signed
#   SHA256SUMS                  the digests of the four
# The version is the project's (root CMakeLists.txt); a version tag on HEAD must name it. Time
# stamps come from SOURCE_DATE_EPOCH (by default the commit's time), so two builds of one commit
# give the same unsigned bytes (scripts/check-reproducible.sh).
#
# Signing: KOVRA_SIGN_CERT and KOVRA_SIGN_KEY name the certificate (PEM or DER, with its chain)
# and the private key; KOVRA_SIGN_PASSWORD_FILE the file holding the key's password, if it has
# one; KOVRA_SIGN_TIMESTAMP_URL a time-stamp server; KOVRA_SIGN_VERIFY_CAFILE the certificate
# authorities to check the signature against when they are not the system's. Without a certificate the executables are
# signed with a throw-away self-signed test certificate (dist/test-signing-certificate.pem).
#
# Where: KOVRA_RELEASE_BUILD (default build/ of the tree) holds the release build folders
# (release-windows, release-host, release-deb, release-unsigned), KOVRA_RELEASE_DIST (default
# dist/ of the tree) the artefacts. The build folders are made anew on every run, unless
# KOVRA_RELEASE_REUSE_BUILD=1 (an incremental build, for trying changes; a release is built anew).
set -Eeuo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
# shellcheck source=scripts/release-lib.sh
source "$here/release-lib.sh"

step_name="starting"
step_started=$SECONDS
release_started=$SECONDS
step() {
  if [ "$step_name" != starting ]; then
    echo "   ($((SECONDS - step_started)) s)"
  fi
  step_name=$1
  step_started=$SECONDS
  echo "== release: $1"
}
trap 'echo "release: FAILED in step \"$step_name\" (line $LINENO: $BASH_COMMAND)" >&2' ERR

build_root=${KOVRA_RELEASE_BUILD:-$root/build}
dist=${KOVRA_RELEASE_DIST:-$root/dist}
win_build=$build_root/release-windows
host_build=$build_root/release-host
deb_stage=$build_root/release-deb
unsigned=$build_root/release-unsigned

step "checking the tree and the version"
tree_is_clean "$root"
version=$(project_version "$root/CMakeLists.txt")
mapfile -t tags < <(git -C "$root" tag --points-at HEAD)
check_release_tags "$version" "${tags[@]}"
commit=$(git -C "$root" rev-parse HEAD)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct HEAD)}
echo "version $version, commit $commit, time stamps $(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC')"

step "checking the tools"
missing=()
for tool in cmake make i686-w64-mingw32-g++-posix i686-w64-mingw32-objcopy g++ osslsigncode \
  openssl dpkg-deb dpkg-shlibdeps help2man gzip sha256sum strip; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "missing: ${missing[*]} (bash scripts/install-deps.sh installs them)" >&2
  false
fi

# Nothing of the machine's that could differ between two builds: no compiler cache (a cached
# object would hide a build that is not reproducible), one locale, one time zone, one umask.
export CCACHE_DISABLE=1 LC_ALL=C TZ=UTC
umask 022

step "building the Windows executables (tool and reader) in $win_build"
mkdir -p "$build_root"
[ "${KOVRA_RELEASE_REUSE_BUILD:-0}" = 1 ] || rm -rf "$win_build"
cmake -S "$root" -B "$win_build" -G "Unix Makefiles" --toolchain "$root/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKOVRA_SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" >"$build_root/release-windows.log"
cmake --build "$win_build" --target GetKovraInfo kovra-report -j2 >>"$build_root/release-windows.log" ||
  { tail -40 "$build_root/release-windows.log" >&2; false; }

step "building the native reader in $host_build"
[ "${KOVRA_RELEASE_REUSE_BUILD:-0}" = 1 ] || rm -rf "$host_build"
cmake -S "$root" -B "$host_build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release \
  -DKOVRA_SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" >"$build_root/release-host.log"
cmake --build "$host_build" --target kovra-report -j2 >>"$build_root/release-host.log" ||
  { tail -40 "$build_root/release-host.log" >&2; false; }
native_version=$("$host_build/kovra-report" --version)
[ "$native_version" = "kovra-report $version" ] ||
  { echo "the reader says '$native_version', the project's version is $version" >&2; false; }

step "keeping the unsigned executables in $unsigned"
rm -rf "$unsigned"
mkdir -p "$unsigned"
cp "$win_build/GetKovraInfo.exe" "$win_build/GetKovraInfo.debug" "$unsigned/"
echo "$commit $SOURCE_DATE_EPOCH" >"$unsigned/BUILT-FROM"
# The Windows reader carries no debug information into the release.
i686-w64-mingw32-objcopy --strip-all "$win_build/kovra-report.exe" "$unsigned/kovra-report.exe"
pe_self_contained "$unsigned/GetKovraInfo.exe"
pe_self_contained "$unsigned/kovra-report.exe"

step "signing the Windows executables"
rm -rf "$dist"
mkdir -p "$dist"
sign_work=$(mktemp -d)
trap 'rm -rf "$sign_work"' EXIT
ca_file=""
if [ -n "${KOVRA_SIGN_CERT:-}" ] || [ -n "${KOVRA_SIGN_KEY:-}" ]; then
  cert=${KOVRA_SIGN_CERT:?KOVRA_SIGN_KEY is set, KOVRA_SIGN_CERT is not}
  key=${KOVRA_SIGN_KEY:?KOVRA_SIGN_CERT is set, KOVRA_SIGN_KEY is not}
  for file in "$cert" "$key"; do
    [ -r "$file" ] || { echo "cannot read $file" >&2; false; }
  done
  # The signature is checked against the system's certificate authorities, or against
  # KOVRA_SIGN_VERIFY_CAFILE (a company's own root, say).
  ca_file=${KOVRA_SIGN_VERIFY_CAFILE:-}
  echo "signing with the certificate $cert"
  signed_with="the certificate $cert"
else
  make_test_certificate "$sign_work"
  cert=$sign_work/test-cert.pem key=$sign_work/test-key.pem
  cp "$cert" "$dist/test-signing-certificate.pem"
  ca_file=$dist/test-signing-certificate.pem
  echo "no KOVRA_SIGN_CERT/KOVRA_SIGN_KEY: TEST-SIGNED with a throw-away self-signed certificate"
  signed_with="a throw-away TEST certificate (dist/test-signing-certificate.pem): not for customers"
fi
for exe in GetKovraInfo.exe kovra-report.exe; do
  sign_exe "$unsigned/$exe" "$dist/$exe" "$cert" "$key" "${KOVRA_SIGN_PASSWORD_FILE:-}" \
    "${KOVRA_SIGN_TIMESTAMP_URL:-}"
done

step "verifying the signatures and the XP import check of the signed tool"
for exe in GetKovraInfo.exe kovra-report.exe; do
  verify_signature "$dist/$exe" "$ca_file"
  echo "$exe: signature verified"
done
bash "$root/tests/win/check_imports.sh" "$dist/GetKovraInfo.exe"
cp "$unsigned/GetKovraInfo.debug" "$dist/"

step "making the man page and the Debian package"
arch=$(dpkg --print-architecture)
rm -rf "$deb_stage"
stage=$deb_stage/root
mkdir -p "$stage/DEBIAN" "$stage/usr/bin" "$stage/usr/share/man/man1" \
  "$stage/usr/share/doc/kovra-report"
strip --strip-unneeded -o "$stage/usr/bin/kovra-report" "$host_build/kovra-report"
help2man --no-info --version-string="$version" --name="reads Kovra support-data reports" \
  --output="$deb_stage/kovra-report.1" "$stage/usr/bin/kovra-report"
gzip -9 -n -c "$deb_stage/kovra-report.1" >"$stage/usr/share/man/man1/kovra-report.1.gz"
printf 'kovra-report %s, built from commit %s.\n' "$version" "$commit" \
  >"$stage/usr/share/doc/kovra-report/README"
depends=$(shlib_depends "$stage/usr/bin/kovra-report")
grep -q libsqlite3 <<<"$depends" || { echo "the package would not depend on SQLite: $depends" >&2; false; }
installed_kb=$(du -sk --apparent-size --exclude=DEBIAN "$stage" | cut -f1)
deb_control kovra-report "$version" "$arch" "$depends" "$installed_kb" >"$stage/DEBIAN/control"
deb=kovra-report_${version}_${arch}.deb
build_deb "$stage" "$dist/$deb" "$SOURCE_DATE_EPOCH"
echo "Depends: $depends"

step "writing SHA256SUMS"
(cd "$dist" && sha256sum GetKovraInfo.exe GetKovraInfo.debug "$deb" kovra-report.exe >SHA256SUMS)
(cd "$dist" && sha256sum --quiet -c SHA256SUMS)
echo "   ($((SECONDS - step_started)) s)"

echo "== release $version done in $((SECONDS - release_started)) s: $dist"
for file in GetKovraInfo.exe GetKovraInfo.debug "$deb" kovra-report.exe SHA256SUMS; do
  printf '   %10d  %s\n' "$(stat -c %s "$dist/$file")" "$file"
done
echo "signed with $signed_with"
