#!/usr/bin/env bash
# Makes what a user installs: build/package/<name>_<version>_amd64.deb (the system's package) and
# build/package/<name>-<version>-x86_64.tar.gz (a per-user install into ~/.local), from a
# production build of the program, and checks the package with desktop-file-validate,
# appstreamcli and lintian. Installs what it needs itself.
#
#   bash scripts/package.sh [-DVYT_API_BASE=https://… …]   # -D settings as for the desktop build
#
# The test command packages its own build instead: --program <file> --version <version> skips the
# build, and --out <folder> puts the files elsewhere: a folder package.sh makes, or one it made
# before (it holds OUT_MARK); it writes nowhere else and refuses any other folder.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

NAME=vyt-assistant
ID=cn.zentravo.assistant
MAINTAINER='Zentravo <support@zentravo.example>'
HOMEPAGE='https://www.zentravo.example/'
ICON_SIZES=(32 48 64 128 256 512)
# What the package needs at run time beside the libraries the program links: the plug-ins WebKit's
# media player plays previews with, and xdg-open, through which the program opens addresses and
# files. Chinese fonts are recommended: a system that has other CJK fonts does without them.
RUNTIME_DEPENDS='gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav, xdg-utils'
# The workspace icons the service sends are emoji: without a colour emoji font they are empty boxes.
RECOMMENDS='fonts-noto-cjk | fonts-wqy-microhei, fonts-noto-color-emoji'
OUT_MARK=.vyt-package-output
BUILD_LOG="$ROOT/build/package-build.log"

default_out="$ROOT/build/package"
program="" version="" out="$default_out" cmake_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --program|--version|--out) [ $# -ge 2 ] || { echo "[package] $1 needs a value" >&2; exit 2; } ;;
  esac
  case "$1" in
    --program) program="$2"; shift 2 ;;
    --version) version="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    -D*) cmake_args+=("$1"); shift ;;
    *) echo "[package] unknown argument: $1" >&2; exit 2 ;;
  esac
done

say() { echo "[package] $*"; }
refuse() { echo "[package] $*; nothing was written or deleted" >&2; exit 2; }

# Packages for users are compressed hard. The tests' packages (PACKAGE_COMPRESSION=fast) are made
# for their contents only: xz took five of the six CPU seconds a package of the program costs.
case "${PACKAGE_COMPRESSION:-best}" in
  best) deb_compression=(-Zxz) tar_gzip=gzip ;;
  fast) deb_compression=(-Zgzip -z1) tar_gzip='gzip -1' ;;
  *) refuse "PACKAGE_COMPRESSION is best or fast, not ${PACKAGE_COMPRESSION}" ;;
esac

# The output folder is emptied of what an earlier run left (its work folder), so it must be ours:
# checked before the build, and never the file system's root, the home folder or someone's folder.
[ -n "$out" ] || refuse "--out needs a folder"
out_real="$(realpath -m -- "$out")"
[ "$out_real" != / ] || refuse "--out $out is the file system's root"
for home in "${HOME:-}" ~; do
  [ -n "$home" ] && [ "$out_real" = "$(realpath -m -- "$home")" ] && refuse "--out $out is the home folder"
done
if [ -e "$out" ] || [ -L "$out" ]; then
  [ -d "$out" ] || refuse "--out $out is not a folder"
  # The default folder is the repository's own build output; an empty folder holds nothing to lose.
  if [ ! -f "$out/$OUT_MARK" ] && [ "$out_real" != "$(realpath -m -- "$default_out")" ] &&
    [ -n "$(ls -A -- "$out")" ]; then
    refuse "--out $out is a folder package.sh did not make; name a new folder (it makes it), or one it made before"
  fi
else
  mkdir -p -- "$out"
fi
out="$out_real"
printf 'made by scripts/package.sh, which empties its work folder on every run\n' >"$out/$OUT_MARK"

# The -D settings as said on screen: a long value (the release key's Base64) by its start only.
shown_settings() {
  local arg name value parts=()
  for arg in "$@"; do
    name="${arg%%=*}" value="${arg#*=}"
    [ "$name" != "$arg" ] || { parts+=("$arg"); continue; }
    if [ ${#value} -gt 48 ]; then value="${value:0:24}… (${#value} characters)"; fi
    parts+=("$name=$value")
  done
  local IFS=' '
  echo "${parts[*]}"
}

if [ -z "$program" ]; then
  mkdir -p "$ROOT/build"
  : >"$BUILD_LOG"
  say "the build's own output goes to $BUILD_LOG"
  say "installing what is missing"
  { install_system_packages "${DESKTOP_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" && install_node_packages; } >>"$BUILD_LOG" 2>&1 ||
    { say "installing failed; the end of $BUILD_LOG:" >&2; tail -n 40 "$BUILD_LOG" >&2; exit 1; }
  build="$ROOT/build/shell-package"
  # The production settings unless -D says otherwise: values a previous run left in the cache are
  # dropped first. Hardened as Debian builds its packages.
  export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
  say "configuring the production build (settings: ${cmake_args[*]:+$(shown_settings "${cmake_args[@]}"), }the rest the product's own) in $build"
  cmake -S "$ROOT/shell" -B "$build" -U 'VYT_*' -DCMAKE_BUILD_TYPE=Release -DVYT_BUILD_TESTS=OFF -DVYT_TEST_BUILD=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    "${cmake_args[@]}" >>"$BUILD_LOG" 2>&1 ||
    { say "configuring failed; the end of $BUILD_LOG:" >&2; tail -n 40 "$BUILD_LOG" >&2; exit 1; }
  say "the first production build takes 15 to 30 minutes"
  cmake_build_with_progress package "the program" "$BUILD_LOG" "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "$NAME"
  program="$build/src/platform/linux/$NAME"
else
  install_system_packages "${PACKAGE_PACKAGES[@]}"
  # A program built elsewhere: its build folder is the nearest one above it with a CMake cache.
  build="$(dirname -- "$(realpath -m -- "$program")")"
  while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do build="$(dirname -- "$build")"; done
fi
[ -n "$version" ] || version="$(node -p "require('$ROOT/config/app.json').product.version")"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+([-+~.][0-9A-Za-z.+~-]*)?$ ]] || { say "not a package version: $version"; exit 1; }
# Debian orders "~" below a release where semantic versions put their pre-release part.
deb_version="${version/-/\~}"
[ -x "$program" ] || { say "no program at $program"; exit 1; }

work="$out/work"
rm -rf "$work" && mkdir -p "$work"

# The settings the program was built with (service, works host, update endpoint and key), which
# release.sh holds every release to: from the files the build writes them to.
settings="$out/build-settings.txt"
rm -f "$settings"
if [ -f "$build/api-base.txt" ] && [ -f "$build/update-settings.txt" ]; then
  { sed -n '1s/^/VYT_API_BASE=/p; 2s/^/VYT_WORKS_ORIGIN=/p' "$build/api-base.txt"
    sed -n '1s/^/VYT_UPDATE_ENDPOINT=/p; 2s/^/VYT_UPDATE_PUBKEY=/p' "$build/update-settings.txt"; } >"$settings"
fi
stage="$work/deb"

# --- what both installs hold --------------------------------------------------------------------
date_rfc2822="$(LC_ALL=C date -u -R ${SOURCE_DATE_EPOCH:+-d @$SOURCE_DATE_EPOCH})"
date_iso="$(date -u +%F ${SOURCE_DATE_EPOCH:+-d @$SOURCE_DATE_EPOCH})"

write_entry() { # exec line -> the menu entry
  cat <<EOF
[Desktop Entry]
Type=Application
Name=岚序小助
GenericName=AI 智能体助手
Comment=与 AI 智能体协作：对话、知识库与日常事务
Keywords=AI;智能体;助手;知识库;
Exec=$1
Icon=$ID
Terminal=false
Categories=Office;
StartupNotify=true
StartupWMClass=$ID
EOF
}

write_icons() { # folder: hicolor/<size>x<size>/apps/<id>.png, drawn from the one logo
  node --input-type=module -e "
    import { writeFileSync, mkdirSync } from 'node:fs';
    import { logoPng } from '$ROOT/scripts/make-logo.mjs';
    for (const size of [$(IFS=,; echo "${ICON_SIZES[*]}")]) {
      const dir = '$1/' + size + 'x' + size + '/apps';
      mkdirSync(dir, { recursive: true });
      writeFileSync(dir + '/$ID.png', logoPng(size));
    }"
}

# --- the Debian package -------------------------------------------------------------------------
say "staging the package $NAME $deb_version"
install -d -m 755 "$stage/DEBIAN" "$stage/usr/bin" "$stage/usr/lib/$NAME" "$stage/usr/share/applications" \
  "$stage/usr/share/metainfo" "$stage/usr/share/doc/$NAME" "$stage/usr/share/man/man1" "$stage/usr/share/icons/hicolor"
install -m 755 "$program" "$stage/usr/lib/$NAME/$NAME"
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$stage/usr/lib/$NAME/$NAME"
# How the program knows it belongs to the package manager (it then never replaces its own file).
printf 'deb\n' >"$stage/usr/lib/$NAME/bundle-type" && chmod 644 "$stage/usr/lib/$NAME/bundle-type"
ln -s "../lib/$NAME/$NAME" "$stage/usr/bin/$NAME"
write_entry "$NAME" >"$stage/usr/share/applications/$ID.desktop"
write_icons "$stage/usr/share/icons/hicolor"

cat >"$stage/usr/share/metainfo/$ID.metainfo.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<component type="desktop-application">
  <id>$ID</id>
  <metadata_license>CC0-1.0</metadata_license>
  <project_license>LicenseRef-proprietary</project_license>
  <name>岚序小助</name>
  <summary>AI 智能体桌面客户端</summary>
  <description>
    <p>岚序小助是 AI 智能体服务的桌面客户端：登录后选择工作空间，与智能体对话，让它完成任务。</p>
    <ul>
      <li>对话中预览文档、图片、音视频和压缩包</li>
      <li>知识库、作品、会议纪要与定时任务</li>
      <li>常驻通知区域，可开机启动，自动检查签名更新</li>
    </ul>
  </description>
  <launchable type="desktop-id">$ID.desktop</launchable>
  <developer_name>Zentravo</developer_name>
  <url type="homepage">$HOMEPAGE</url>
  <provides>
    <binary>$NAME</binary>
  </provides>
  <content_rating type="oars-1.1"/>
  <releases>
    <release version="$version" date="$date_iso"/>
  </releases>
</component>
EOF

cat >"$stage/usr/share/doc/$NAME/copyright" <<EOF
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: $NAME
Upstream-Contact: $MAINTAINER
Source: $HOMEPAGE

Files: *
Copyright: 2025-2026 Zentravo
License: proprietary
 All rights reserved. The program carries third-party libraries under their own
 licenses (MIT, BSD, Apache-2.0 and others); their notices are in the program's
 web assets.
EOF
{
  printf '%s (%s) stable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' \
    "$NAME" "$deb_version" "$version" "$MAINTAINER" "$date_rfc2822"
} | gzip -9n >"$stage/usr/share/doc/$NAME/changelog.gz"
cat <<EOF | gzip -9n >"$stage/usr/share/man/man1/$NAME.1.gz"
.TH ${NAME^^} 1 "$date_iso" "$version" "User Commands"
.SH NAME
$NAME \\- desktop client of the Lanxu Xiaozhu AI agent service
.SH SYNOPSIS
.B $NAME
.br
.B $NAME
.RB [ \\-\\-help | \\-\\-version ]
.SH DESCRIPTION
.\\" The Chinese name only where the page is set for UTF-8: other devices warn of each character.
.ie '\\*[.T]'utf8' \\{\\
岚序小助 (Lanxu Xiaozhu)
.\\}
.el Lanxu Xiaozhu
is the desktop client of an AI agent service.
Without options it starts the client, or shows the window of the one already running for this
user.
It keeps an icon in the notification area; quit it from the icon's menu.
.SH OPTIONS
.TP
.B \\-\\-help
Prints how to use the program and exits.
.TP
.B \\-\\-version
Prints the program's version and exits.
.PP
Neither needs a display or reaches a running instance.
An unknown option is named on standard error, with exit status 2.
.SH FILES
.TP
.I ~/.local/share/$ID/
The user's data: the sign-in and the web view's storage.
.TP
.I ~/.config/$ID/
The folders the user chose to save into.
.TP
.I ~/.cache/$ID/
The web view's cache.
.TP
.I ~/.config/autostart/$ID.desktop
Launch at login, while it is on.
EOF

# Depends: what the program's libraries come from (dpkg-shlibdeps reads a debian/control of its own).
mkdir -p "$work/shlibs/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: amd64\n' "$NAME" "$NAME" >"$work/shlibs/debian/control"
shlibs="$(cd "$work/shlibs" && dpkg-shlibdeps -O "$stage/usr/lib/$NAME/$NAME" 2>"$work/shlibdeps.log")" ||
  { cat "$work/shlibdeps.log"; say "dpkg-shlibdeps failed"; exit 1; }
shlibs="${shlibs#shlibs:Depends=}"
installed_size="$(du -k -s --apparent-size --exclude=DEBIAN "$stage" | cut -f1)"
cat >"$stage/DEBIAN/control" <<EOF
Package: $NAME
Version: $deb_version
Architecture: amd64
Maintainer: $MAINTAINER
Installed-Size: $installed_size
Depends: $shlibs, $RUNTIME_DEPENDS
Recommends: $RECOMMENDS
Section: net
Priority: optional
Homepage: $HOMEPAGE
Description: desktop client of the 岚序小助 AI agent service
 岚序小助 (Lanxu Xiaozhu) is the desktop client of an AI agent service for
 Chinese-speaking users: sign in, choose a workspace and work with the
 service's agent, preview documents, images, audio and video, and keep the
 knowledge base, works, meetings and scheduled tasks at hand.
 .
 The program shows the application in the system web view (WebKitGTK), keeps
 an icon in the notification area and checks for signed updates.
EOF
(cd "$stage" && find usr -type f -printf '%P\n' | LC_ALL=C sort | sed 's#^#usr/#' | xargs md5sum) >"$stage/DEBIAN/md5sums"
find "$stage" -type d -exec chmod 755 {} + && find "$stage/usr/share" "$stage/DEBIAN" -type f -exec chmod 644 {} +
deb="$out/${NAME}_${deb_version}_amd64.deb"
rm -f "$deb"
dpkg-deb --root-owner-group "${deb_compression[@]}" --build "$stage" "$deb" >/dev/null || { say "dpkg-deb failed"; exit 1; }
say "made $deb"

# --- the per-user tarball -----------------------------------------------------------------------
tar_dir="$work/tar/$NAME-$version"
mkdir -p "$tar_dir"
install -m 755 "$stage/usr/lib/$NAME/$NAME" "$tar_dir/$NAME"
# install.sh fills in where the launcher is.
write_entry '@LAUNCHER@' >"$tar_dir/$ID.desktop"
cp -a "$stage/usr/share/icons" "$tar_dir/icons"
install -m 755 "$ROOT/scripts/install.sh" "$tar_dir/install.sh"
# The install notes, with what the program needs: the package's Depends (first of each choice, no
# versions) for Debian and Ubuntu, the libraries by name for other systems.
needed_packages="$(printf '%s\n' "$shlibs, $RUNTIME_DEPENDS" | tr ',' '\n' | sed -E 's/\|.*//; s/\(.*\)//; s/[[:space:]]//g' | grep -v '^$' | tr '\n' ' ')"
needed_libraries="$(objdump -p "$stage/usr/lib/$NAME/$NAME" | awk '$1 == "NEEDED" { print "  " $2 }')"
cat >"$tar_dir/README.txt" <<EOF
岚序小助 $version（个人安装包，x86_64）

安装给当前用户（装入 ~/.local，无需 root；请以自己的身份运行，不要加 sudo）：
  sh install.sh
卸载（用户数据与设置保留）：
  sh install.sh --uninstall
安装只替换它自己装过的文件；同名的其他文件会让它停下并列出。确认要替换时：
  sh install.sh --replace

运行所需的软件包（Debian 12、Ubuntu 的包名），以 root 身份或加 sudo 安装：
  apt install ${needed_packages% }
建议同时安装中文字体和彩色表情字体（工作空间的图标是表情符号，缺字体时显示为方框）：
  apt install fonts-noto-cjk fonts-noto-color-emoji

其他发行版：请安装提供以下库的软件包，以及 GStreamer 的 good、bad 和 libav 插件（预览音视频）
和 xdg-utils（打开链接与文件）：
$needed_libraries
EOF
chmod 644 "$tar_dir/README.txt"
tarball="$out/$NAME-$version-x86_64.tar.gz"
tar --sort=name --owner=0 --group=0 --numeric-owner ${SOURCE_DATE_EPOCH:+--mtime=@$SOURCE_DATE_EPOCH} \
  -C "$work/tar" --use-compress-program="$tar_gzip" -cf "$tarball" "$NAME-$version"
say "made $tarball"

# --- checks -------------------------------------------------------------------------------------
status=0
desktop-file-validate "$stage/usr/share/applications/$ID.desktop" || status=1
appstreamcli validate --no-net --pedantic "$stage/usr/share/metainfo/$ID.metainfo.xml" || status=1
# Errors fail; warnings are listed (docs/packaging.md says why each stays).
if [ "${PACKAGE_LINTIAN:-1}" = 1 ]; then
  # Run as root, as the README says to: lintian's own word against that is no finding.
  lintian --tag-display-limit 0 "$deb" 2>&1 | { grep -v 'running with root privileges is not recommended' || true; } >"$work/lintian.txt"
  cat "$work/lintian.txt"
  grep -q '^E: ' "$work/lintian.txt" && status=1
fi
if [ "$status" = 0 ]; then
  if [ "${PACKAGE_LINTIAN:-1}" = 1 ]; then say "the package passes desktop-file-validate, appstreamcli and lintian"
  else say "the package passes desktop-file-validate and appstreamcli"; fi
  say "done: $deb and $tarball"
else
  say "the checks found errors (above) in $deb; the tarball is $tarball"
fi
exit "$status"
