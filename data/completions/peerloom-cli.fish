# fish completion for peerloom-cli

set -l commands keygen pubkey conf qr interfaces peers add-client batch rekey set enable disable remove trust
set -l routered conf interfaces peers add-client batch rekey set enable disable remove

complete -c peerloom-cli -f

function __peerloom_cli_commands
    printf '%s\t%s\n' \
        keygen 'Make a WireGuard key pair' \
        pubkey 'Public key of a private key' \
        conf "Build a client's configuration" \
        qr 'Show a QR code' \
        interfaces 'List the WireGuard interfaces' \
        peers 'List the peers of an interface' \
        add-client 'Make one client' \
        batch 'Make many clients' \
        rekey 'Give a peer new keys' \
        set 'Change a peer in place' \
        enable 'Enable a peer' \
        disable 'Disable a peer' \
        remove 'Remove a peer' \
        trust "Pin the router's certificate"
end
complete -c peerloom-cli -n "not __fish_seen_subcommand_from $commands" -a '(__peerloom_cli_commands)'
complete -c peerloom-cli -l help -s h -d 'Show the help'

complete -c peerloom-cli -n "__fish_seen_subcommand_from $routered" -l host -x -a '(__fish_print_hostnames)' -d "The router's address"
complete -c peerloom-cli -n "__fish_seen_subcommand_from $routered trust" -l port -x -d 'The API port'
complete -c peerloom-cli -n "__fish_seen_subcommand_from $routered" -l tls -d 'Use the API over TLS'
complete -c peerloom-cli -n "__fish_seen_subcommand_from $routered" -l tls-no-verify -d "TLS without checking the router's certificate"
complete -c peerloom-cli -n "__fish_seen_subcommand_from $routered" -l user -x -d 'The router user'
complete -c peerloom-cli -n "__fish_seen_subcommand_from $routered" -l password-stdin -d 'Read the password from standard input'
complete -c peerloom-cli -n "__fish_seen_subcommand_from conf peers add-client batch rekey set enable disable remove" -l iface -x -d 'The interface'
complete -c peerloom-cli -n "__fish_seen_subcommand_from conf rekey set enable disable remove" -l peer -x -d 'The peer, by name or public key'
complete -c peerloom-cli -n "__fish_seen_subcommand_from rekey remove trust" -l yes -s y -d 'Do it without asking'
complete -c peerloom-cli -n "__fish_seen_subcommand_from keygen $routered trust" -l json -d 'Print JSON'
complete -c peerloom-cli -n "__fish_seen_subcommand_from add-client batch rekey set enable disable remove" -l dry-run -d 'Print the writes, send none'
complete -c peerloom-cli -n "__fish_seen_subcommand_from remove" -l missing-ok -d 'A peer that is not there is nothing to do'
complete -c peerloom-cli -n "__fish_seen_subcommand_from add-client set" -l name -x -d "The peer's name"
complete -c peerloom-cli -n "__fish_seen_subcommand_from add-client batch set" -l comment -x -d "The peer's comment"
complete -c peerloom-cli -n "__fish_seen_subcommand_from conf add-client batch rekey set" -l endpoint -x -d 'HOST[:PORT]'
complete -c peerloom-cli -n "__fish_seen_subcommand_from conf add-client batch rekey" -l dns -x -d 'DNS servers of the client'
complete -c peerloom-cli -n "__fish_seen_subcommand_from conf add-client batch rekey" -l allowed-ips -x -d 'Networks through the tunnel'
complete -c peerloom-cli -n "__fish_seen_subcommand_from conf add-client batch rekey set" -l keepalive -x -d 'Keepalive in seconds'
complete -c peerloom-cli -n "__fish_seen_subcommand_from conf add-client batch" -l psk -d 'Make a preshared key'
complete -c peerloom-cli -n "__fish_seen_subcommand_from conf add-client rekey" -l out -r -F -d 'Write the configuration to this file'
complete -c peerloom-cli -n "__fish_seen_subcommand_from conf add-client rekey batch" -l qr -d 'Also a QR code'
complete -c peerloom-cli -n "__fish_seen_subcommand_from conf add-client rekey qr" -l invert -d 'QR code for a light background'
complete -c peerloom-cli -n "__fish_seen_subcommand_from batch" -l names -r -F -d 'The file of names'
complete -c peerloom-cli -n "__fish_seen_subcommand_from batch" -l out-dir -r -a '(__fish_complete_directories)' -d 'Where the configurations go'
complete -c peerloom-cli -n "__fish_seen_subcommand_from set conf" -l address -x -d "The client's address"
complete -c peerloom-cli -n "__fish_seen_subcommand_from conf" -l server-pub -x -d "The interface's public key"
complete -c peerloom-cli -n "__fish_seen_subcommand_from conf" -l private-key-stdin -d 'Read the private key from standard input'
complete -c peerloom-cli -n "__fish_seen_subcommand_from conf" -l preshared-key-stdin -d 'Read a preshared key from standard input'
complete -c peerloom-cli -n "__fish_seen_subcommand_from qr" -l png -r -F -d 'Write a PNG image'
complete -c peerloom-cli -n "__fish_seen_subcommand_from qr" -F
