#include "command_line.h"
#include "commands.h"
#include "keys.h"
#include "output.h"
#include "terminal.h"

#include <QJsonObject>

#include <exception>

int keygen_command(const QStringList &args)
{
    CommandLine line(QStringLiteral("keygen"), QStringLiteral("[--json]"),
                     QStringLiteral("Makes a WireGuard key pair and prints the private key, then the "
                                    "public key."));
    line.add({QStringLiteral("json"), QStringLiteral("Print {\"private_key\": ..., \"public_key\": ...}.")});
    if (const auto status = line.parse(args))
        return *status;
    KeyPair keys;
    try {
        keys = wg_generate_keypair();
    } catch (const std::exception &e) {
        return fail(exit_status::usage, QStringLiteral("no key pair: ") + QString::fromUtf8(e.what()));
    }
    if (line.isSet(QStringLiteral("json")))
        print_json(QJsonDocument(QJsonObject{{QStringLiteral("private_key"), keys.priv_b64},
                                             {QStringLiteral("public_key"), keys.pub_b64}}));
    else
        print_out(QStringLiteral("private-key: %1\npublic-key: %2\n").arg(keys.priv_b64, keys.pub_b64));
    return exit_status::ok;
}

int pubkey_command(const QStringList &args)
{
    CommandLine line(QStringLiteral("pubkey"), QStringLiteral("< private-key"),
                     QStringLiteral("Reads a private key on standard input and prints its public key. "
                                    "The key is read as the window reads a pasted one: characters "
                                    "outside base64 are dropped."));
    if (const auto status = line.parse(args))
        return *status;
    const std::optional<QString> pub = wg_pub_from_priv_b64(QString::fromUtf8(read_stdin_all()));
    if (!pub)
        return fail(exit_status::usage,
                    QStringLiteral("pubkey: standard input holds no private key (base64 of 32 bytes)"));
    print_out(*pub + QLatin1Char('\n'));
    return exit_status::ok;
}
