#!/usr/bin/env bash
# Runs ctest in a build folder, headless, inside a private D-Bus session with an
# unlocked throw-away keyring, so the credential-store tests use a real Secret
# Service and never touch the user's own settings or keyring.
set -euo pipefail
build=${1:?build folder}
shift
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
       XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY
exec dbus-run-session -- bash -c '
  echo -n peerloom-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  ctest --test-dir "$0" --output-on-failure "$@"' "$build" "$@"
