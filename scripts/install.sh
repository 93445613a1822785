#!/bin/sh
# Installs 岚序小助 for this user alone, from the unpacked tarball it lies in (no root needed):
#   ~/.local/lib/vyt-assistant/   the program (it updates itself there)
#   ~/.local/bin/vyt-assistant    its launcher
#   ~/.local/share/applications/  the menu entry; ~/.local/share/icons/ its icons
#   sh install.sh               install, or replace an earlier install
#   sh install.sh --uninstall   take all of it out again (the user's data and settings stay)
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

refresh_menus() {
  # Desktops that keep caches of the menu and the icons learn of the change at once.
  if command -v update-desktop-database >/dev/null 2>&1; then update-desktop-database -q "$data/applications" 2>/dev/null || true; fi
  touch "$data/icons/hicolor" 2>/dev/null || true
  if command -v gtk-update-icon-cache >/dev/null 2>&1 && [ -f "$data/icons/hicolor/index.theme" ]; then
    gtk-update-icon-cache -q -t "$data/icons/hicolor" 2>/dev/null || true
  fi
}

uninstall() {
  # Only what an install put there: the launcher is removed when it is still ours.
  if [ -L "$bin/$NAME" ] && [ "$(readlink "$bin/$NAME")" = "$lib/$NAME" ]; then rm -f "$bin/$NAME"; fi
  rm -f "$lib/$NAME" "$lib/bundle-type" "$entry"
  rmdir "$lib" 2>/dev/null || true
  for size in $SIZES; do rm -f "$data/icons/hicolor/${size}x${size}/apps/$ID.png"; done
  # An autostart entry the program wrote names the launcher that is now gone.
  rm -f "${XDG_CONFIG_HOME:-$home/.config}/autostart/$ID.desktop"
  refresh_menus
  echo "岚序小助 has been removed for $(id -un). Its data stays in $data/$ID."
}

case "${1:-}" in
  --uninstall) uninstall; exit 0 ;;
  "") ;;
  *) echo "usage: sh install.sh [--uninstall]" >&2; exit 2 ;;
esac

[ -f "$here/$NAME" ] && [ -f "$here/$ID.desktop" ] || { echo "install.sh: run it from the unpacked tarball" >&2; exit 1; }

mkdir -p "$lib" "$bin" "$data/applications"
# A new file renamed over the old one: a running program keeps its file until it ends.
cp "$here/$NAME" "$lib/.$NAME.new" && chmod 755 "$lib/.$NAME.new" && mv -f "$lib/.$NAME.new" "$lib/$NAME"
# How the program knows it is a per-user install (it replaces its own file on updates).
printf 'bin\n' >"$lib/bundle-type"
ln -sfn "$lib/$NAME" "$bin/$NAME"
for size in $SIZES; do
  mkdir -p "$data/icons/hicolor/${size}x${size}/apps"
  cp "$here/icons/hicolor/${size}x${size}/apps/$ID.png" "$data/icons/hicolor/${size}x${size}/apps/$ID.png"
done
# The entry names the launcher by its full path: ~/.local/bin is not on every session's PATH.
# Quoted as desktop entries quote (a home folder may hold spaces).
quoted="$(printf '%s' "$bin/$NAME" | sed -e 's/\\/\\\\\\\\/g' -e 's/["`$]/\\\\&/g' -e 's/%/%%/g')"
sed "s|^Exec=@LAUNCHER@\$|Exec=\"$(printf '%s' "$quoted" | sed 's/[|&\\]/\\&/g')\"|" "$here/$ID.desktop" >"$entry.new"
mv -f "$entry.new" "$entry"
refresh_menus

echo "岚序小助 is installed for $(id -un): start it from the menu or with $bin/$NAME"
case ":$PATH:" in *":$bin:"*) ;; *) echo "($bin is not on PATH; the menu entry works without it)" ;; esac
