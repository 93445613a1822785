#!/usr/bin/env bash
# Makes a release: builds both installs (scripts/package.sh), signs each file with minisign and
# writes the release record the update endpoint serves.
#
#   bash scripts/release.sh <version> --key <release secret key> [--notes <file>] \
#     [--base-url <where the files will be served>] [--out <folder>] [--new-settings] [-D… build settings]
#
# The version must be the one config/app.json gives the program, and newer than the last record's
# (<out>/latest.json). Every file is signed with the trusted comment "version:<version> file:<name>",
# which the updater checks. Into <out>/<version>/: the package, the tarball, the program itself
# (what a per-user install downloads to replace its file) and a .minisig beside each; the record
# goes to <out>/latest.json, to be published at the update endpoint with the files at --base-url.
# --packages <folder> takes the package and the tarball made already (the tests do) instead.
#
# The build's settings (service, works host, update endpoint and key, as package.sh wrote them
# beside the packages) are kept in <out>/release-settings.txt; a build whose settings differ from
# the last release's is refused, so that a forgotten -D never ships a program that trusts another
# key or talks to another service. --new-settings releases such a build deliberately.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

NAME=vyt-assistant
say() { echo "[release] $*"; }
die() { say "$*" >&2; exit 1; }

version="${1:-}"
[ -n "$version" ] && [ "${version#-}" = "$version" ] || die "usage: release.sh <version> --key <secret key> [--notes <file>] [--base-url <url>] [--out <folder>]"
shift
key="" notes="" base_url="https://static.zentravo.example/releases/$version" out="$ROOT/build/release" packages="" build_args=()
new_settings=0
while [ $# -gt 0 ]; do
  case "$1" in
    --new-settings) new_settings=1; shift ;;
    --key) key="$2"; shift 2 ;;
    --notes) notes="$2"; shift 2 ;;
    --base-url) base_url="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --packages) packages="$2"; shift 2 ;;
    -D*) build_args+=("$1"); shift ;;
    *) die "unknown argument: $1" ;;
  esac
done
[ -n "$key" ] && [ -f "$key" ] || die "the release secret key is needed: --key <file> (kept outside the repository)"
[ -z "$notes" ] || [ -f "$notes" ] || die "no notes file at $notes"
install_system_packages minisign

mkdir -p "$out"
node "$ROOT/scripts/release-record.mjs" check "$out/latest.json" "$version" || exit 1

if [ -z "$packages" ]; then
  configured="$(node -p "require('$ROOT/config/app.json').product.version")"
  [ "$configured" = "$version" ] || die "config/app.json gives the program version $configured: set it to $version first"
  packages="$ROOT/build/package"
  bash "$ROOT/scripts/package.sh" --out "$packages" "${build_args[@]}" || die "packaging failed"
fi
deb_version="${version/-/\~}"
deb="$packages/${NAME}_${deb_version}_amd64.deb"
tarball="$packages/$NAME-$version-x86_64.tar.gz"
[ -f "$deb" ] && [ -f "$tarball" ] || die "no $deb and $tarball"

# The same settings as the last release, or a deliberate change.
settings="$packages/build-settings.txt"
last_settings="$out/release-settings.txt"
[ -s "$settings" ] || die "no build settings beside the packages ($settings, written by package.sh)"
setting() { sed -n "s/^$1=//p" "$2"; }
shortened() { local v="$1"; if [ ${#v} -gt 60 ]; then echo "${v:0:28}…${v: -12} (${#v} characters)"; else echo "$v"; fi; }
if [ -f "$last_settings" ] && ! cmp -s "$settings" "$last_settings"; then
  changed=()
  for name in $(sed 's/=.*//' "$settings" "$last_settings" | sort -u); do
    before="$(setting "$name" "$last_settings")" now="$(setting "$name" "$settings")"
    [ "$before" = "$now" ] || changed+=("  $name: the last release's $(shortened "$before"), this build's $(shortened "$now")")
  done
  if [ "$new_settings" != 1 ]; then
    say "this build's settings differ from the last release's ($last_settings):" >&2
    printf '%s\n' "${changed[@]}" >&2
    die "nothing was released. Build with the last release's settings (the same -D values), or give --new-settings to release with these deliberately"
  fi
  say "releasing with new build settings (--new-settings):"
  printf '%s\n' "${changed[@]}"
fi

dir="$out/$version"
rm -rf "$dir" && mkdir -p "$dir"
cp "$deb" "$tarball" "$dir/"
# The per-user install replaces its program with this file: the one in the tarball.
tar -xzf "$tarball" -C "$dir" --strip-components=1 "$NAME-$version/$NAME"
mv "$dir/$NAME" "$dir/$NAME-$version-x86_64"

# The public key, to check every signature as the program will.
minisign -R -s "$key" -p "$dir/.release.pub" >/dev/null || die "cannot read the secret key $key"
for file in "$dir/$NAME-$version-x86_64" "$dir/$(basename "$deb")" "$dir/$(basename "$tarball")"; do
  name="$(basename "$file")"
  minisign -S -s "$key" -m "$file" -x "$file.minisig" -t "version:$version file:$name" >/dev/null ||
    die "signing $name failed"
  minisign -V -q -p "$dir/.release.pub" -m "$file" -x "$file.minisig" || die "the signature of $name does not verify"
  say "signed $name"
done
rm -f "$dir/.release.pub"

node "$ROOT/scripts/release-record.mjs" write "$out/latest.json" "$version" "$notes" "$base_url" \
  "$dir/$NAME-$version-x86_64" "$dir/$(basename "$deb")" || exit 1
cp "$out/latest.json" "$dir/latest.json"
cp "$settings" "$dir/build-settings.txt"
cp "$settings" "$last_settings.new" && mv -f "$last_settings.new" "$last_settings"
say "release $version in $dir; serve its files at $base_url and $out/latest.json at the update endpoint"
