#!/usr/bin/env bash
# Checks what a built tree installs and packages: `cmake --install` into a
# temporary prefix gives exactly the programs, their manual pages, the desktop
# file, icons, AppStream metadata, copyright and changelog, all valid; the .deb
# CPack makes carries the project's name and version, dependencies computed
# from the binaries and the same files, and passes lintian and
# hardening-check.
# As root, and only when no peerloom package is installed already, the .deb is
# also installed with apt and purged again.
# Usage: scripts/check-package.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:?build folder}")
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

# Read from the sources, not from the build, so a package that lost the
# project's version is caught.
version=$(sed -n 's/^project(Peerloom VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt"
id=bg.kestova.Peerloom
sizes=(16 22 24 32 48 64 128 256)
expected=(bin/peerloom bin/peerloom-cli share/applications/$id.desktop share/metainfo/$id.metainfo.xml
          share/icons/hicolor/scalable/apps/peerloom.svg
          share/man/man1/peerloom.1.gz share/man/man1/peerloom-cli.1.gz
          share/doc/peerloom/copyright share/doc/peerloom/changelog.gz
          share/bash-completion/completions/peerloom-cli share/zsh/vendor-completions/_peerloom-cli
          share/fish/vendor_completions.d/peerloom-cli.fish)
for n in "${sizes[@]}"; do expected+=("share/icons/hicolor/${n}x${n}/apps/peerloom.png"); done

echo "== Install tree"
root=$work/root
cmake --install "$build" --prefix "$root/usr" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install failed"; }
# Exactly the expected files: nothing missing, no test or build leftovers.
diff <(printf './usr/%s\n' "${expected[@]}" | sort) <(cd "$root" && find . -type f | sort) \
  || fail "installed files differ from the expected ones (< expected, > installed)"
for program in peerloom peerloom-cli; do
  [ -x "$root/usr/bin/$program" ] || fail "bin/$program is not executable"
done
"$root/usr/bin/peerloom-cli" --version | grep -qx "peerloom-cli $version" \
  || fail "bin/peerloom-cli --version does not say $version"
# Without a display: answered before the window's toolkit starts.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/peerloom" --version) \
  || fail "bin/peerloom --version fails without a display"
[ "$out" = "peerloom $version" ] || fail "bin/peerloom --version says '$out', not peerloom $version"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/peerloom" --help | grep -q '^Usage: peerloom' \
  || fail "bin/peerloom --help fails without a display"
[ "$(zcat "$root/usr/share/doc/peerloom/changelog.gz" | dpkg-parsechangelog -l - -S Version)" = "$version" ] \
  || fail "the changelog's latest entry is not $version"
for n in "${sizes[@]}"; do
  png=$root/usr/share/icons/hicolor/${n}x${n}/apps/peerloom.png
  file -b "$png" | grep -q "^PNG image data, $n x $n," || fail "$png is not a $n x $n PNG: $(file -b "$png")"
done

# The completions parse, and offer every command the program has.
completions=("$root/usr/share/bash-completion/completions/peerloom-cli" "$root/usr/share/zsh/vendor-completions/_peerloom-cli"
             "$root/usr/share/fish/vendor_completions.d/peerloom-cli.fish")
bash -n "${completions[0]}" || fail "the bash completion does not parse"
if command -v zsh >/dev/null; then zsh -n "${completions[1]}" || fail "the zsh completion does not parse"; fi
if command -v fish >/dev/null; then fish -n "${completions[2]}" || fail "the fish completion does not parse"; fi
for command in $("$root/usr/bin/peerloom-cli" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z-]*\) .*/\1/p'); do
  for completion in "${completions[@]}"; do
    grep -qw -- "$command" "$completion" || fail "$(basename "$completion") does not offer $command"
  done
done

desktop=$root/usr/share/applications/$id.desktop
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
grep -qx 'Exec=peerloom' "$desktop" || fail "the desktop file does not start bin/peerloom"
grep -qx 'Icon=peerloom' "$desktop" || fail "the desktop file does not name the installed icon"

metainfo=$root/usr/share/metainfo/$id.metainfo.xml
# validate-tree also checks that the launchable's desktop file and icon are there.
out=$(appstreamcli validate-tree --no-net "$root" 2>&1) || fail "appstreamcli validate-tree: $out"
! grep -E '^[EW]:' <<<"$out" || fail "appstreamcli validate-tree warns"
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
! grep -E '^[EW]:' <<<"$out" || fail "appstreamcli validate warns"
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}\"" "$metainfo" \
  || fail "the metainfo's release is not $version with a date"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
  || fail "the metainfo does not launch $id.desktop"
echo "${#expected[@]} files, desktop file and metainfo valid"

echo "== Debian package"
(cd "$build" && cpack -G DEB -B "$work/deb") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$work"/deb/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}
[ "$(basename "$deb")" = "peerloom_${version}_$(dpkg --print-architecture).deb" ] || fail "unexpected name $(basename "$deb")"
dpkg-deb -I "$deb" >"$work/info" || fail "dpkg-deb -I cannot read $deb"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = peerloom ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = net ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "no Maintainer or Description"
# Package names only, without versions or alternatives' bars.
depends=$(field Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/^ *//; s/ *$//' | sort -u)
for want in libqt5core5 libqt5gui5 libqt5widgets5 libqt5network5 libqt5keychain1 libsodium libqrencode libssl3 libc6; do
  grep -q "^$want" <<<"$depends" || fail "Depends names no $want: $(field Depends)"
done
diff <(printf './usr/%s\n' "${expected[@]}" | sort) \
     <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort) \
  || fail "the .deb's files differ from the install tree (< installed, > in the .deb)"
grep -q '^qttranslations5-l10n' <<<"$depends" || fail "Depends names no qttranslations5-l10n: $(field Depends)"
grep -E '^ (Package|Version|Section|Depends):' "$work/info"

echo "== lintian and hardening-check"
# No error and no warning; information and pedantic tags are not asked for.
lintian --fail-on error,warning --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 \
  || { cat "$work/lintian.log"; fail "lintian finds faults in the .deb"; }
! grep -E '^[EW]:' "$work/lintian.log" || fail "lintian warns"
dpkg-deb -x "$deb" "$work/unpacked"
programs=("$work/unpacked/usr/bin/peerloom" "$work/unpacked/usr/bin/peerloom-cli")
# Two of its checks cannot see what the build does on Debian 12, and are
# checked here in their place:
# - control-flow protection: the C library's start files (crt1.o, crti.o) carry
#   no CET marking, so no program linked on Debian 12 is marked; the code is
#   compiled with -fcf-protection, whose landing pads are checked instead;
# - fortified functions: every fortifiable call in the programs' own code has
#   a size the compiler proves, so glibc calls the plain function and the
#   check finds none (lintian rates this information, not a fault).
hardening-check --nocfprotection --nofortify "${programs[@]}" >"$work/hardening.log" 2>&1 \
  || { cat "$work/hardening.log"; fail "hardening-check: a protection is missing"; }
for program in "${programs[@]}"; do
  # Counted, not grep -q: objdump must not die of a closed pipe.
  [ "$(objdump -d --no-show-raw-insn "$program" | grep -c 'endbr64')" -gt 0 ] \
    || fail "$(basename "$program") has no control-flow protection (no endbr64)"
done
echo "lintian: no error or warning; hardening-check: every protection in both programs"

if [ "$(id -u)" -eq 0 ] && [ "$(dpkg-query -W -f='${Status}' peerloom 2>/dev/null)" != 'install ok installed' ]; then
  echo "== Install and purge the .deb"
  trap 'apt-get purge -y -q peerloom >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
  apt_get=(apt-get -y -q -o DPkg::Lock::Timeout=120)
  DEBIAN_FRONTEND=noninteractive "${apt_get[@]}" install "$deb" >"$work/apt.log" 2>&1 \
    || { cat "$work/apt.log"; fail "the .deb does not install"; }
  [ "$(dpkg-query -W -f='${Status} ${Version}' peerloom)" = "install ok installed $version" ] || fail "not installed after apt-get install"
  for f in "${expected[@]}"; do [ -e "/usr/$f" ] || fail "/usr/$f missing after install"; done
  DEBIAN_FRONTEND=noninteractive "${apt_get[@]}" purge peerloom >"$work/apt.log" 2>&1 \
    || { cat "$work/apt.log"; fail "the package does not purge"; }
  for f in "${expected[@]}"; do [ ! -e "/usr/$f" ] || fail "/usr/$f left after purge"; done
  dpkg-query -W peerloom >/dev/null 2>&1 && fail "dpkg still knows peerloom after purge"
  echo "installed and purged cleanly"
fi
echo "Package check passed."
