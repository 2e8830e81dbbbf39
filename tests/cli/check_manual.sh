#!/usr/bin/env bash
# Every command peerloom-cli --help lists, and every option of each command's
# own help, appears in the manual page.
# Usage: check_manual.sh PEERLOOM_CLI MANUAL_PAGE
set -euo pipefail
cli=${1:?peerloom-cli}
page=$(sed 's/\\-/-/g; s/\\f[BIRP]//g' "${2:?manual page}")
fail=0
commands=$("$cli" --help | sed -n '/^Commands:/,/^$/p' | awk 'NF > 1 {print $1}')
[ -n "$commands" ] || { echo "peerloom-cli --help lists no commands" >&2; exit 1; }
for command in $commands; do
  grep -qE "^\.B $command( |$)" <<<"$page" || { echo "no entry for the command $command" >&2; fail=1; }
  for option in $("$cli" "$command" --help | grep -oE -- '(^|[ ,])--[a-z][a-z0-9-]*' | tr -d ' ,' | sort -u); do
    grep -qF -- "$option" <<<"$page" || { echo "$command: the option $option is not in the page" >&2; fail=1; }
  done
done
[ $fail -eq 0 ] && echo "The manual page has every command and option of peerloom-cli."
exit $fail
