# bash completion for peerloom-cli

_peerloom_cli()
{
    # Plain COMP_WORDS: no bash-completion package needed.
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local -a words=("${COMP_WORDS[@]}")
    local cword=$COMP_CWORD

    local commands="keygen pubkey conf qr interfaces peers add-client batch rekey set enable disable remove trust"
    local router="--host --port --tls --tls-no-verify --user --password-stdin"
    local config="--dns --allowed-ips --keepalive"
    local output="--out --qr --invert"

    if [[ $cword -eq 1 ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi

    case $prev in
        --out|--names|--png)
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        --out-dir)
            COMPREPLY=($(compgen -d -- "$cur"))
            return
            ;;
        --host|--port|--user|--iface|--peer|--name|--comment|--address|--endpoint|--dns|--allowed-ips|--keepalive|--server-pub)
            return
            ;;
    esac

    local options
    case ${words[1]} in
        keygen) options="--json" ;;
        pubkey) options="" ;;
        conf) options="--private-key-stdin --address --server-pub --endpoint --preshared-key-stdin --psk --iface --peer --json $router $config $output" ;;
        qr) options="--png --invert" ;;
        interfaces) options="$router --json" ;;
        peers) options="$router --iface --json" ;;
        add-client) options="$router --iface --name --comment --psk --endpoint --json --dry-run $config $output" ;;
        batch) options="$router --iface --names --out-dir --comment --psk --endpoint --qr --json --dry-run $config" ;;
        rekey) options="$router --yes --iface --peer --endpoint --json --dry-run $config $output" ;;
        set) options="$router --iface --peer --name --comment --address --endpoint --keepalive --json --dry-run" ;;
        enable|disable) options="$router --iface --peer --json --dry-run" ;;
        remove) options="$router --yes --iface --peer --missing-ok --json --dry-run" ;;
        trust) options="--host --port --yes --json" ;;
    esac
    if [[ $cur == -* || ${words[1]} != qr ]]; then
        COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}

complete -o filenames -F _peerloom_cli peerloom-cli
