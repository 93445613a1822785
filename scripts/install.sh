#!/bin/sh
# Installs 岚序小助 for this user alone, from the unpacked tarball it lies in (no root needed):
#   ~/.local/lib/vyt-assistant/   the program (it updates itself there)
#   ~/.local/bin/vyt-assistant    its launcher
#   ~/.local/share/applications/  the menu entry; ~/.local/share/icons/ its icons
#   sh install.sh               install, or replace an earlier install
#   sh install.sh --replace     the same, replacing files of those names that it did not install
#   sh install.sh --uninstall   take all of it out again (the user's data and settings stay)
# It replaces only what it installed itself (listed in ~/.local/lib/vyt-assistant/installed-files):
# any other file in its way stops it, named, before anything changes.
set -eu

NAME=vyt-assistant
ID=cn.zentravo.assistant
SIZES="32 48 64 128 256 512"
here="$(cd "$(dirname "$0")" && pwd)"
home="${HOME:?HOME is not set}"
data="${XDG_DATA_HOME:-$home/.local/share}"
lib="$home/.local/lib/$NAME"
bin="$home/.local/bin"
entry="$data/applications/$ID.desktop"
manifest="$lib/installed-files"
launcher="$bin/$NAME"

usage() { echo "usage: sh install.sh [--replace | --uninstall]" >&2; exit 2; }
mode=install
case "${1:-}" in
  --uninstall) mode=uninstall ;;
  --replace) mode=replace ;;
  "") ;;
  *) usage ;;
esac
[ $# -le 1 ] || usage

# The manifest's lines: "file <path>" for what it wrote, "dir <path>" for a folder it made.
listed() { # kind path
  [ -f "$manifest" ] && grep -qxF -- "$1 $2" "$manifest"
}

refresh_menus() {
  # Desktops that keep caches of the menu and the icons learn of the change at once.
  if command -v update-desktop-database >/dev/null 2>&1 && [ -d "$data/applications" ]; then
    update-desktop-database -q "$data/applications" 2>/dev/null || true
  fi
  [ -d "$data/icons/hicolor" ] && touch "$data/icons/hicolor" 2>/dev/null || true
  if command -v gtk-update-icon-cache >/dev/null 2>&1 && [ -f "$data/icons/hicolor/index.theme" ]; then
    gtk-update-icon-cache -q -t "$data/icons/hicolor" 2>/dev/null || true
  fi
}

uninstall() {
  # Only what an install put there: the files it listed, the launcher while it still leads to the
  # installed program, then the folders it made, deepest first, where they are empty.
  if [ -L "$launcher" ] && [ "$(readlink "$launcher")" = "$lib/$NAME" ]; then rm -f "$launcher"; fi
  if [ -f "$manifest" ]; then
    grep '^file ' "$manifest" | cut -c6- | while IFS= read -r path; do
      [ "$path" = "$launcher" ] || rm -f -- "$path"
    done
  elif [ "$(cat "$lib/bundle-type" 2>/dev/null || true)" = bin ]; then
    # An install from before the manifest: its program, told by its folder's mark.
    rm -f "$lib/$NAME" "$lib/bundle-type"
  fi
  # An autostart entry the program wrote names the launcher that is now gone.
  rm -f "${XDG_CONFIG_HOME:-$home/.config}/autostart/$ID.desktop"
  dirs=""
  [ -f "$manifest" ] && dirs="$(grep '^dir ' "$manifest" | cut -c5- | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2-)"
  # The menu's cache, in a folder this install made that holds nothing else now, was refreshed here.
  if listed dir "$data/applications" && [ "$(ls -A "$data/applications")" = mimeinfo.cache ]; then
    rm -f "$data/applications/mimeinfo.cache"
  fi
  rm -f "$manifest"
  rmdir "$lib" 2>/dev/null || true
  printf '%s\n' "$dirs" | while IFS= read -r dir; do
    [ -n "$dir" ] && rmdir -- "$dir" 2>/dev/null || true
  done
  refresh_menus
  echo "岚序小助 has been removed for $(id -un). Its data stays in $data/$ID."
}

if [ "$mode" = uninstall ]; then uninstall; exit 0; fi

[ -f "$here/$NAME" ] && [ -f "$here/$ID.desktop" ] || { echo "install.sh: run it from the unpacked tarball" >&2; exit 1; }

# Run as root with another user's HOME (sudo -E, su without -), every file and folder made here
# would be root's, in their home: the user's own programs and a later --uninstall then fail there.
owner="$(stat -L -c %u -- "$home" 2>/dev/null)" || { echo "install.sh: the home folder $home does not exist" >&2; exit 1; }
if [ "$owner" != "$(id -u)" ]; then
  user="$(id -un "$owner" 2>/dev/null || echo "$owner")"
  echo "install.sh: HOME is $home, which belongs to $user, but this runs as $(id -un): it installs for one user, into that user's own home." >&2
  echo "Run it as $user instead, without sudo or su:" >&2
  echo "  sh '$here/install.sh'" >&2
  exit 1
fi

# The entry names the launcher by its full path: ~/.local/bin is not on every session's PATH.
# Quoted as desktop entries quote (a home folder may hold spaces). GLib looks for the entry's
# program before it turns %% into %, and finds no file of that name: a launcher whose path holds
# a % is started through env.
new_entry="$(mktemp)"
trap 'rm -f "$new_entry"' EXIT
quoted="$(printf '%s' "$launcher" | sed -e 's/\\/\\\\\\\\/g' -e 's/["`$]/\\\\&/g' -e 's/%/%%/g')"
case "$launcher" in *%*) quoted="env \"$quoted\"" ;; *) quoted="\"$quoted\"" ;; esac
sed "s|^Exec=@LAUNCHER@\$|Exec=$(printf '%s' "$quoted" | sed 's/[|&\\]/\\&/g')|" "$here/$ID.desktop" >"$new_entry"

# What is in the way and not ours: a file an earlier install listed, or one with the very content
# this install would write, is ours; the launcher only while it leads to the installed program; the
# program while its folder says it is a per-user install.
foreign=""
in_the_way() { # path [the content this install writes there]
  [ -e "$1" ] || [ -L "$1" ] || return 0
  if [ -d "$1" ] && [ ! -L "$1" ]; then
    echo "install.sh: $1 is a folder, in the way of this install; move it away first. Nothing was changed." >&2
    exit 1
  fi
  [ "$1" != "$launcher" ] && listed file "$1" && return 0
  if [ $# -ge 2 ] && [ -f "$1" ] && [ ! -L "$1" ] && cmp -s -- "$1" "$2"; then return 0; fi
  foreign="$foreign
  $1"
}
if ! { [ -L "$launcher" ] && [ "$(readlink "$launcher")" = "$lib/$NAME" ]; }; then in_the_way "$launcher"; fi
if [ "$(cat "$lib/bundle-type" 2>/dev/null || true)" != bin ]; then
  in_the_way "$lib/$NAME"
  in_the_way "$lib/bundle-type"
fi
in_the_way "$entry" "$new_entry"
for size in $SIZES; do
  in_the_way "$data/icons/hicolor/${size}x${size}/apps/$ID.png" "$here/icons/hicolor/${size}x${size}/apps/$ID.png"
done
if [ -n "$foreign" ]; then
  if [ "$mode" = replace ]; then
    echo "Replacing files that an install of 岚序小助 did not make:$foreign"
  else
    echo "install.sh: these files are in the way, and no install of 岚序小助 made them:$foreign" >&2
    echo "Nothing was changed. Move them away, or replace them with: sh '$here/install.sh' --replace" >&2
    exit 1
  fi
fi

# The folders this install makes, outermost first, so that --uninstall takes out those that are
# then empty.
make_dir() {
  set -- "$1" ""
  while [ ! -d "$1" ]; do
    set -- "$(dirname -- "$1")" "$1
$2"
  done
  printf '%s\n' "$2" | while IFS= read -r dir; do
    [ -n "$dir" ] || continue
    mkdir -- "$dir"
    printf 'dir %s\n' "$dir" >>"$made"
  done
}
made="$(mktemp)"
trap 'rm -f "$new_entry" "$made"' EXIT
make_dir "$lib"
make_dir "$bin"
make_dir "$data/applications"
for size in $SIZES; do make_dir "$data/icons/hicolor/${size}x${size}/apps"; done

# Every file is written beside its place and renamed over it: a running program keeps its file until
# it ends, and a link in the way (replaced with --replace) is replaced, not written through.
put() { # source destination mode
  cp "$1" "$2.new" && chmod "$3" "$2.new" && mv -f "$2.new" "$2"
}
put "$here/$NAME" "$lib/$NAME" 755
# How the program knows it is a per-user install (it replaces its own file on updates).
printf 'bin\n' >"$lib/bundle-type.new" && mv -f "$lib/bundle-type.new" "$lib/bundle-type"
ln -sfn "$lib/$NAME" "$launcher"
for size in $SIZES; do
  put "$here/icons/hicolor/${size}x${size}/apps/$ID.png" "$data/icons/hicolor/${size}x${size}/apps/$ID.png" 644
done
put "$new_entry" "$entry" 644

# The manifest: the folders made by this or an earlier install, and the files written.
{
  [ -f "$manifest" ] && grep '^dir ' "$manifest" || true
  cat "$made"
  printf 'file %s\n' "$lib/$NAME" "$lib/bundle-type" "$launcher" "$entry"
  for size in $SIZES; do printf 'file %s\n' "$data/icons/hicolor/${size}x${size}/apps/$ID.png"; done
} >"$manifest.new"
mv -f "$manifest.new" "$manifest"
refresh_menus

echo "岚序小助 is installed for $(id -un): start it from the menu or with $launcher"
case ":$PATH:" in *":$bin:"*) ;; *) echo "($bin is not on PATH; the menu entry works without it)" ;; esac
