#!/usr/bin/env bash
# Makes the README's pictures anew in docs/, in Bulgarian and in English: the
# window as it starts, and after generating a client on the demo router (on
# port 8728, which must be free), on a laptop's 1366 x 768 screen. Runs in Xvfb with the desktop's own X11 platform and fonts, with its
# own settings and keyring, as the tests do.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
cmake -S . -B build-tests -G Ninja -DPEERLOOM_BUILD_TESTS=ON -DPEERLOOM_BUILD_BENCH=ON >/dev/null
cmake --build build-tests --target screenshots
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=xcb \
  dbus-run-session -- xvfb-run -a -s "-screen 0 1366x768x24" \
  build-tests/tests/window/screenshots "$PWD/docs"
echo "docs/window.png, docs/generated.png and their English docs/window-en.png, docs/generated-en.png written"
