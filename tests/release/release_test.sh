#!/usr/bin/env bash
# What a user installs, checked from the outside.
#
#   release_test.sh install BUILD SOURCE VERSION APP_ID WITH_CLI
#     installs the build into a temporary prefix (and with DESTDIR): every file in its place, the validators'
#     verdicts on the desktop entry, the AppStream metadata and the man pages, the options without a
#     display, and a first start of the installed program that writes its help file into a new data
#     directory.
#   release_test.sh package BUILD SOURCE VERSION APP_ID WITH_CLI
#     makes the Debian package from the build and checks its name, its fields, its files (unpacked with
#     dpkg -x) and lintian's verdict, and that two packagings of the build are the same bytes, stamped
#     with SOURCE_DATE_EPOCH or, when it is unset, with the release date.
set -euo pipefail
mode=$1 build=$2 source=$3 version=$4 id=$5 with_cli=$6
tmp=$(mktemp -d)
pid=
xpid=
cleanup() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  [ -z "$xpid" ] || kill "$xpid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Every file the install puts below its prefix.
expected_files() {
  {
    echo bin/saffronel
    [ "$with_cli" = 1 ] && echo bin/saffronel-cli
    echo "share/applications/$id.desktop"
    echo "share/metainfo/$id.metainfo.xml"
    for size in 16 32 48 64 128 256; do echo "share/icons/hicolor/${size}x$size/apps/$id.png"; done
    echo "share/icons/hicolor/scalable/apps/$id.svg"
    echo share/man/man1/saffronel.1.gz
    echo share/man/man1/saffronel-cli.1.gz
    echo share/doc/saffronel/copyright
    echo share/doc/saffronel/changelog.Debian.gz
  } | sort
}
files_below() { (cd "$1" && find . ! -type d | sed 's|^\./||' | sort); }
# Width and height of a PNG, from its IHDR chunk.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d\n", $3 * 256 + $4, $7 * 256 + $8 }'; }

check_files() {  # prefix
  diff <(expected_files) <(files_below "$1") || fail "installed files differ from the expected ones (< expected, > found)"
  for size in 16 32 48 64 128 256; do
    [ "$(png_size "$1/share/icons/hicolor/${size}x$size/apps/$id.png")" = "${size}x$size" ] ||
      fail "the ${size}px icon is $(png_size "$1/share/icons/hicolor/${size}x$size/apps/$id.png")"
  done
}

case $mode in
install)
  prefix=$tmp/prefix
  cmake --install "$build" --prefix "$prefix" >/dev/null
  check_files "$prefix"
  DESTDIR=$tmp/dest cmake --install "$build" --prefix /usr >/dev/null
  check_files "$tmp/dest/usr"

  desktop=$prefix/share/applications/$id.desktop
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate: $out"
  entry() { sed -n "s/^$1=//p" "$desktop"; }
  [ -x "$prefix/bin/$(entry Exec)" ] || fail "Exec=$(entry Exec) is not an installed program"
  [ "$(entry Icon)" = "$id" ] || fail "Icon=$(entry Icon)"
  [ "$(entry StartupWMClass)" = saffronel ] || fail "StartupWMClass=$(entry StartupWMClass)"
  [ "$(entry GenericName)" = "Recipe Book" ] || fail "GenericName=$(entry GenericName)"

  metainfo=$prefix/share/metainfo/$id.metainfo.xml
  out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli: $out"
  grep -q 'Validation was successful\.$' <<<"$out" || fail "appstreamcli: $out"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "no launchable"
  grep -q "<release version=\"$version\" date=\"[0-9-]*\"/>" "$metainfo" || fail "no release $version"

  # Both pages are man(7) pages, as Linux pages are: neither formatter has anything to say about them.
  for page in "$prefix"/share/man/man1/*.1.gz; do
    out=$(mandoc -T lint "$page" 2>&1 || true)
    [ -z "$out" ] || fail "mandoc -T lint: $out"
    out=$(zcat "$page" | LC_ALL=C.UTF-8 groff -ww -mandoc -z 2>&1) || fail "groff: $out"
    [ -z "$out" ] || fail "groff -ww: $out"
    # The footer names the program and its version as its source, as both formatters show it.
    for shown in "$(zcat "$page" | LC_ALL=C.UTF-8 groff -mandoc -Tutf8 2>/dev/null | sed 's/.\x08//g')" \
      "$(mandoc -T utf8 "$page" | sed 's/.\x08//g')"; do
      lines=$(grep -v '^ *$' <<<"$shown" | sed -n '1p;$p')
      ! grep -q BSD <<<"$lines" || fail "$(basename "$page") names BSD: $lines"
      grep -q "^Saffronel $version " <<<"$(tail -n 1 <<<"$lines")" || fail "$(basename "$page"): $lines"
    done
  done

  # The options need no display: no X, no Wayland, no platform named.
  bare() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }
  [ "$(bare "$prefix/bin/saffronel" --version)" = "saffronel $version" ] || fail "saffronel --version"
  help=$(bare "$prefix/bin/saffronel" --help) || fail "saffronel --help"
  for word in --help --version SAFFRONEL_HOME SAFFRONEL_PRINT_TO; do
    grep -q -- "$word" <<<"$help" || fail "saffronel --help does not name $word"
  done
  if [ "$with_cli" = 1 ]; then
    cli=$prefix/bin/saffronel-cli
    bare "$cli" --version | grep -q "$version" || fail "saffronel-cli --version"
    # The man page names every command and every option that the command's own help lists.
    page=$(mandoc -T utf8 "$prefix/share/man/man1/saffronel-cli.1.gz" | sed 's/.\x08//g')
    commands=$(bare "$cli" --help | awk '/^Commands:/ { f = 1; next } f && /^  [a-z]/ { print $1 } f && /^$/ { exit }')
    [ -n "$commands" ] || fail "saffronel-cli --help lists no commands"
    for command in "" $commands; do
      [ -z "$command" ] || grep -q "^       $command\b" <<<"$page" || fail "saffronel-cli(1) lacks the command $command"
      for option in $(bare "$cli" $command --help | grep -o -- '-\(-[a-z][a-z-]*\|[a-z]\)\b' | sort -u); do
        grep -qF -- "$option" <<<"$page" || fail "saffronel-cli(1) lacks $command $option"
      done
    done
  fi

  # A first start, away from the sources, writes the help file into a data directory that did not exist.
  home=$tmp/home
  cd "$tmp"
  SAFFRONEL_HOME=$home QT_QPA_PLATFORM=offscreen "$prefix/bin/saffronel" >"$tmp/start.log" 2>&1 &
  pid=$!
  for _ in $(seq 100); do
    cmp -s "$home/drive_c/SAFFREL/RECIPE.HLP" "$source/help/RECIPE.HLP" && break
    kill -0 "$pid" 2>/dev/null || fail "the installed program ended: $(cat "$tmp/start.log")"
    sleep 0.2
  done
  cmp "$home/drive_c/SAFFREL/RECIPE.HLP" "$source/help/RECIPE.HLP" || fail "no help file written at the first start"
  [ -d "$home/drive_c/WINDOWS" ] || fail "no drive_c/WINDOWS made at the first start"
  kill -0 "$pid" 2>/dev/null || fail "the installed program ended: $(cat "$tmp/start.log")"
  kill "$pid"
  wait "$pid" || true
  pid=

  # On a real X server the windows' WM_CLASS is the desktop entry's StartupWMClass, so that the desktop
  # ties them to the entry.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
  xpid=$!
  for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
  [ -s "$tmp/display" ] || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
  display=:$(cat "$tmp/display")
  DISPLAY=$display SAFFRONEL_HOME=$home QT_QPA_PLATFORM=xcb "$prefix/bin/saffronel" >"$tmp/x.log" 2>&1 &
  pid=$!
  class=
  for _ in $(seq 100); do
    class=$(DISPLAY=$display xprop -name "About Quillmere Software Saffronel" WM_CLASS 2>/dev/null) && break
    sleep 0.1
  done
  [ "$class" = "WM_CLASS(STRING) = \"saffronel\", \"$(entry StartupWMClass)\"" ] ||
    fail "WM_CLASS of the About window: ${class:-none}; $(cat "$tmp/x.log")"
  ;;

package)
  # The packagings below make their time stamps themselves.
  unset SOURCE_DATE_EPOCH
  package() {  # folder
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$1" >"$tmp/cpack.log" 2>&1 ||
      fail "cpack: $(cat "$tmp/cpack.log")"
  }
  # Every time stamp in the package's two archives, and in the package itself, in UTC.
  stamps() {  # deb
    {
      dpkg-deb --fsys-tarfile "$1" | tar -tv --utc --full-time | awk '{ print $4, $5 }'
      dpkg-deb --ctrl-tarfile "$1" | tar -tv --utc --full-time | awk '{ print $4, $5 }'
      # "rw-r--r-- 0/0 4 Dec 22 00:00 2026 debian-binary"
      TZ=UTC ar tv "$1" | awk '{ print $4, $5, $7, $6 }' | while read -r when; do
        date -u -d "$when" '+%Y-%m-%d %H:%M:%S' || echo "unreadable: $when"
      done
    } | sort -u
  }
  package "$tmp/package"
  deb=$tmp/package/saffronel_$version-1_amd64.deb
  [ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$tmp/package")"
  dpkg-deb -c "$deb"
  field() { dpkg-deb -f "$deb" "$1"; }
  [ "$(field Package)" = saffronel ] || fail "Package: $(field Package)"
  [ "$(field Version)" = "$version-1" ] || fail "Version: $(field Version)"
  [ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
  [ "$(field Recommends)" = qt6-wayland ] || fail "Recommends: $(field Recommends)"
  # The libraries, with versions, come from dpkg-shlibdeps; the plugin and the font are named by us.
  for dep in 'libqt6widgets6 (>= ' 'libqt6printsupport6 (>= ' 'libc6 (>= ' 'libstdc++6 (>= ' qt6-qpa-plugins fonts-dejavu-core; do
    grep -qF "$dep" <<<"$(field Depends)" || fail "Depends lacks $dep: $(field Depends)"
  done
  dpkg -x "$deb" "$tmp/unpacked"
  check_files "$tmp/unpacked/usr"
  [ "$(files_below "$tmp/unpacked" | grep -vc '^usr/')" = 0 ] || fail "files outside /usr"
  readelf -S "$tmp/unpacked/usr/bin/saffronel" | grep -q '\.debug_info' && fail "saffronel is not stripped"
  out=$(lintian --fail-on error "$deb" 2>&1 | grep -v '^running with root privileges' || true)
  echo "$out"
  lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian: $out"
  # The warnings we leave: the package closes no Debian bug, as it is not part of Debian.
  out=$(grep -v '^W: saffronel: initial-upload-closes-no-bugs' <<<"$out" || true)
  [ -z "$out" ] || fail "lintian: $out"

  # Reproducible: a second packaging a moment later is the same bytes, every time stamp the release date
  # (the metainfo's) at midnight UTC; with SOURCE_DATE_EPOCH set, every time stamp is that instead.
  release=$(sed -n "s/.*<release version=\"$version\" date=\"\([0-9-]*\)\".*/\1/p" \
    "$tmp/unpacked/usr/share/metainfo/$id.metainfo.xml")
  [ "$(stamps "$deb")" = "$release 00:00:00" ] || fail "time stamps other than $release: $(stamps "$deb")"
  sleep 1
  package "$tmp/again"
  cmp "$deb" "$tmp/again/$(basename "$deb")" || fail "two packagings of one build differ"
  SOURCE_DATE_EPOCH=999993600 package "$tmp/dated"
  [ "$(stamps "$tmp/dated/$(basename "$deb")")" = "2001-09-09 00:00:00" ] ||
    fail "SOURCE_DATE_EPOCH not taken: $(stamps "$tmp/dated/$(basename "$deb")")"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
echo "$mode: all checks passed"
