#!/usr/bin/env bash
# The fleet example as an administrator runs it: ansible-playbook with
# examples/ansible against three simulated routers on 127.0.0.1, each a
# router of its own. --check changes nothing, the first run adds every client
# on all three (each once, its configuration matching its peer), the second
# changes none.
# Usage: ansible_example.sh PEERLOOM_CLI ROUTEROS_SIM EXAMPLE_DIR
set -euo pipefail
cli=${1:?peerloom-cli} sim=${2:?routeros-sim} example=${3:?examples/ansible}
command -v ansible-playbook >/dev/null || { echo "ansible-playbook is missing: bash scripts/deps.sh test" >&2; exit 1; }

work=$(mktemp -d)
sims=()
cleanup() {
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# Nothing of this machine's settings or Ansible configuration takes part.
export HOME=$work/home XDG_CONFIG_HOME=$work/config ANSIBLE_CONFIG=$work/ansible.cfg
export ANSIBLE_LOCAL_TEMP=$work/ansible-tmp ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0
export PEERLOOM_PASSWORD=sim-pw
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
: >"$ANSIBLE_CONFIG"

# Three simulators on free ports; each says its port on its first line.
routers=(r1 r2 r3)
declare -A port
for r in "${routers[@]}"; do
  exec {out}< <(exec "$sim" --demo --port 0 --password sim-pw 2>&1)
  sims+=($!)
  IFS= read -r -t 30 -u "$out" line || { echo "$r: the simulator did not start" >&2; exit 1; }
  port[$r]=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\) .*/\1/p' <<<"$line")
  [ -n "${port[$r]}" ] || { echo "$r: $line" >&2; exit 1; }
done

{
  echo "routers:"
  echo "  hosts:"
  for r in "${routers[@]}"; do
    echo "    $r: {peerloom_port: ${port[$r]}}"
  done
  echo "  vars:"
  echo "    ansible_connection: local"
  echo "    ansible_python_interpreter: '{{ ansible_playbook_python }}'"
  echo "    peerloom_host: 127.0.0.1"
  echo "    peerloom_user: admin"
  echo "    peerloom_tls: false"
  echo "    wg_iface: wg-demo"
} >"$work/inventory.yml"

configs=$work/configs
playbook() {
  timeout 600 ansible-playbook -i "$work/inventory.yml" "$example/wireguard-clients.yml" \
    -e "peerloom_cli=$cli" -e "configs_dir=$configs" "$@" >"$work/play.log" 2>&1 \
    || { cat "$work/play.log" >&2; echo "ansible-playbook $* failed" >&2; exit 1; }
}
# The recap's changed count of each router: "r1=1 r2=1 r3=1".
changed_counts() {
  sed -n 's/^\(r[0-9]\) *: .*changed=\([0-9]*\).*/\1=\2/p' "$work/play.log" | sort | tr '\n' ' ' | sed 's/ $//'
}
expect_changed() {
  local got
  got=$(changed_counts)
  [ "$got" = "$1" ] || { cat "$work/play.log" >&2; echo "$2: changed $got, not $1" >&2; exit 1; }
}
# A router's peers as name, key and address, one a line.
peers_of() {
  "$cli" peers --iface wg-demo --json --host 127.0.0.1 --port "${port[$1]}" \
    | python3 -c 'import json, sys; [print(p["name"], p["public_key"], p["allowed_address"]) for p in json.load(sys.stdin)]'
}
clients=$(sed -n 's/^  - //p' "$example/clients.yml")

declare -A before
for r in "${routers[@]}"; do before[$r]=$(peers_of "$r"); done
playbook --check
expect_changed "r1=1 r2=1 r3=1" "--check on new routers"
for r in "${routers[@]}"; do
  [ "$(peers_of "$r")" = "${before[$r]}" ] || { echo "$r: --check changed the router" >&2; exit 1; }
done
[ ! -e "$configs" ] || { echo "--check wrote $configs" >&2; exit 1; }

playbook
expect_changed "r1=1 r2=1 r3=1" "the first run"
# Every client once on each router, its configuration's key and address the peer's.
for r in "${routers[@]}"; do
  peers=$(peers_of "$r")
  for name in $clients; do
    conf=$configs/$r/$name.conf
    [ -f "$conf" ] || { echo "$r: no $conf" >&2; exit 1; }
    [ "$(stat -c %a "$conf")" = 600 ] || { echo "$r: $conf is not 0600" >&2; exit 1; }
    pub=$(sed -n 's/^PrivateKey = //p' "$conf" | "$cli" pubkey)
    host=$(sed -n 's/^Address = \(.*\)\/.*/\1/p' "$conf")
    [ "$(grep -c "^$name " <<<"$peers")" = 1 ] || { echo "$r: $name is not on the router once" >&2; exit 1; }
    [ "$(grep "^$name " <<<"$peers")" = "$name $pub $host/32" ] \
      || { echo "$r: $conf (key $pub, $host) does not match its peer: $(grep "^$name " <<<"$peers")" >&2; exit 1; }
  done
done

declare -A after
for r in "${routers[@]}"; do after[$r]=$(peers_of "$r"); done
playbook
expect_changed "r1=0 r2=0 r3=0" "the second run"
playbook --check
expect_changed "r1=0 r2=0 r3=0" "--check after the runs"
for r in "${routers[@]}"; do
  [ "$(peers_of "$r")" = "${after[$r]}" ] || { echo "$r: a run without changes changed the router" >&2; exit 1; }
done
echo "The Ansible example ensured $(wc -w <<<"$clients") clients on ${#routers[@]} routers; a second run changed nothing."
