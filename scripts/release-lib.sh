# shellcheck shell=bash
# The pieces of a release that scripts/release.sh puts together, one function each, so that
# tests/host/release_lib_test.sh can try them alone. Sourced, not run. Every function fails
# (returns non-zero) with a message on standard error instead of going on with a wrong result.

# project_version CMAKELISTS: prints the version of `project(GetKovraInfo VERSION x.y...)`.
project_version() {
  local version
  version=$(sed -n -E 's/^[[:space:]]*project[[:space:]]*\([[:space:]]*GetKovraInfo[[:space:]]+VERSION[[:space:]]+([0-9]+(\.[0-9]+)*)([[:space:]]|\)).*$/\1/p' "$1")
  if [ -z "$version" ] || [ "$(printf '%s\n' "$version" | wc -l)" != 1 ]; then
    echo "no single 'project(GetKovraInfo VERSION ...)' line in $1" >&2
    return 1
  fi
  printf '%s\n' "$version"
}

# check_release_tags VERSION [TAG...]: the version tags (v followed by a digit) on the commit
# must all name VERSION; other tags are not version tags and do not count.
check_release_tags() {
  local version=$1 tag
  shift
  for tag in "$@"; do
    case "$tag" in
      v[0-9]*)
        if [ "$tag" != "v$version" ]; then
          echo "the commit is tagged $tag but the project's version is $version (want v$version)" >&2
          return 1
        fi
        ;;
    esac
  done
}

# tree_is_clean DIR: no change to a tracked file and no untracked file that is not ignored.
tree_is_clean() {
  local status
  status=$(git -C "$1" status --porcelain --untracked-files=normal) || return 1
  if [ -n "$status" ]; then
    echo "the tree $1 has changes; a release is built from a clean tree:" >&2
    printf '%s\n' "$status" >&2
    return 1
  fi
}

# pe_self_contained EXE: every DLL the executable imports is one of the system's (no compiler
# runtime DLLs such as libstdc++-6.dll, libgcc_s_*.dll or libwinpthread-1.dll beside it).
pe_self_contained() {
  local dlls runtime
  dlls=$(i686-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/ { print tolower($3) }') || return 1
  [ -n "$dlls" ] || { echo "no import table read from $1" >&2; return 1; }
  runtime=$(grep -E '^(libstdc\+\+|libgcc|libwinpthread|libz|zlib|libsqlite)' <<<"$dlls" || true)
  if [ -n "$runtime" ]; then
    echo "$1 needs DLLs that do not come with Windows: $runtime" >&2
    return 1
  fi
}

# deb_control PACKAGE VERSION ARCH DEPENDS INSTALLED_KB: the control file of the reader's package.
deb_control() {
  cat <<EOF
Package: $1
Version: $2
Architecture: $3
Maintainer: Kovra support <support@kovra.invalid>
Installed-Size: $5
Depends: $4
Section: utils
Priority: optional
Description: reader for Kovra support-data reports
 kovra-report reads the reports that the Kovra support-data tool writes on a customer's
 Windows machine: it deciphers and lists them, shows and compares their files, reads their
 tables as text, CSV or JSON, renders a page of one report and keeps an index of many reports
 in SQLite for queries.
EOF
}

# shlib_depends BINARY: the Depends line of the shared libraries BINARY links, as
# dpkg-shlibdeps finds them from the installed packages' symbol files.
shlib_depends() {
  local work line binary
  binary=$(realpath "$1")
  work=$(mktemp -d)
  mkdir "$work/debian"
  printf 'Source: kovra-report\n\nPackage: kovra-report\nArchitecture: any\n' >"$work/debian/control"
  if ! line=$(cd "$work" && dpkg-shlibdeps -O "$binary" 2>"$work/err"); then
    cat "$work/err" >&2
    rm -rf "$work"
    return 1
  fi
  rm -rf "$work"
  line=${line#shlibs:Depends=}
  [ -n "$line" ] || { echo "dpkg-shlibdeps found no libraries for $1" >&2; return 1; }
  printf '%s\n' "$line"
}

# build_deb STAGE OUT EPOCH: the package OUT from the staged tree STAGE (its DEBIAN/control in
# place). Owner root, modes normalised (executables 0755, everything else 0644) and every time
# EPOCH, so the same files give the same package bytes; DEBIAN/md5sums written here.
build_deb() {
  local stage=$1 out=$2 epoch=$3
  (cd "$stage" && find . -path ./DEBIAN -prune -o -type f -print | LC_ALL=C sort |
    sed 's|^\./||' | xargs -r -d '\n' md5sum) >"$stage/DEBIAN/md5sums"
  find "$stage" -type d -exec chmod 0755 {} +
  find "$stage" -type f -exec chmod 0644 {} +
  if [ -d "$stage/usr/bin" ]; then
    find "$stage/usr/bin" -type f -exec chmod 0755 {} +
  fi
  find "$stage" -exec touch -h -d "@$epoch" {} +
  SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$stage" "$out" >/dev/null
}

# make_test_certificate DIR: a throw-away self-signed code-signing certificate and its key
# (DIR/test-cert.pem, DIR/test-key.pem, no password), valid for a week.
make_test_certificate() {
  openssl req -x509 -newkey rsa:3072 -sha256 -nodes -days 7 \
    -subj "/CN=Kovra test signing - not for release" \
    -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
    -keyout "$1/test-key.pem" -out "$1/test-cert.pem" 2>"$1/openssl.err" ||
    { cat "$1/openssl.err" >&2; return 1; }
}

# sign_exe IN OUT CERT KEY [PASSWORD_FILE] [TIMESTAMP_URL]: an Authenticode signature with
# SHA-1 (what XP SP3 checks) and a nested SHA-256 signature (what later Windows prefer), each
# time-stamped when TIMESTAMP_URL is given (the SHA-1 one by the Authenticode protocol, the
# SHA-256 one by RFC 3161). The key's password is read by osslsigncode from the file, never
# passed on a command line.
sign_exe() {
  local in=$1 out=$2 cert=$3 key=$4 pass_file=${5:-} ts_url=${6:-}
  local common=(-certs "$cert" -key "$key" -n "Kovra support-data tool")
  [ -z "$pass_file" ] || common+=(-readpass "$pass_file")
  local ts1=() ts2=()
  if [ -n "$ts_url" ]; then
    ts1=(-t "$ts_url")
    ts2=(-ts "$ts_url")
  fi
  rm -f "$out" "$out.sha1"
  osslsigncode sign "${common[@]}" -h sha1 "${ts1[@]}" -in "$in" -out "$out.sha1" >&2 || return 1
  osslsigncode sign "${common[@]}" -nest -h sha256 "${ts2[@]}" -in "$out.sha1" -out "$out" >&2 ||
    { rm -f "$out.sha1"; return 1; }
  rm -f "$out.sha1"
}

# verify_signature EXE [CA_FILE]: osslsigncode accepts the signatures (against CA_FILE when
# given, else the system's certificate authorities) and both digests are there.
verify_signature() {
  local ca=() report
  [ -z "${2:-}" ] || ca=(-CAfile "$2")
  report=$(osslsigncode verify "${ca[@]}" -in "$1" 2>&1) || { printf '%s\n' "$report" >&2; return 1; }
  local algorithm
  for algorithm in SHA1 SHA256; do
    if ! grep -q "Message digest algorithm *: *$algorithm\$" <<<"$report"; then
      echo "$1 lacks the $algorithm signature:" >&2
      printf '%s\n' "$report" >&2
      return 1
    fi
  done
}
