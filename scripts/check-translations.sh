#!/usr/bin/env bash
# Fails when a text of the window has no English translation: lupdate reads
# the sources into a copy of translations/peerloom_en.ts, where a text that is
# new, changed or left untranslated is "unfinished".
# With --update, it brings the new texts into translations/peerloom_en.ts
# itself, for Qt Linguist (linguist translations/peerloom_en.ts).
# Usage: scripts/check-translations.sh [--update]
set -euo pipefail
cd "$(dirname "$0")/.."
# The window's texts, the connection failures it shows, and the status formats
# both faces share.
sources=(src/window src/router/connection_errors.cpp src/core/peer_status.cpp)
ts=translations/peerloom_en.ts
lupdate_ts() { lupdate -silent -no-obsolete -locations none "${sources[@]}" -ts "$1"; }

if [ "${1:-}" = --update ]; then
  lupdate_ts "$ts"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$ts" "$work/peerloom_en.ts"
lupdate_ts "$work/peerloom_en.ts"
if grep -q 'type="unfinished"' "$work/peerloom_en.ts"; then
  echo "Texts without an English translation (run scripts/check-translations.sh --update," >&2
  echo "then translate them in $ts):" >&2
  grep -B1 'type="unfinished"' "$work/peerloom_en.ts" | sed -n 's/^ *<source>\(.*\)<\/source>/  \1/p' >&2
  exit 1
fi
echo "Every text of the window has its English translation."
