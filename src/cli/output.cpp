#include "output.h"

#include "private_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::optional<QString> stdout_error;
bool json_failures = false;

QString default_code(int status)
{
    switch (status) {
    case exit_status::usage:
        return error_code::usage;
    case exit_status::file:
        return error_code::local_file;
    case exit_status::not_found:
        return error_code::not_found;
    default:
        return error_code::router;
    }
}

// A secret never leaves in a plan: only that one would be sent.
QString shown_value(const QString &name, const QString &value)
{
    return is_secret_attribute(name) && !value.isEmpty() ? QStringLiteral("(secret)") : value;
}

bool write_utf8(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    errno = 0;
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size())
                         && std::fflush(stream) == 0;
    if (!written && stream == stdout && !stdout_error)
        stdout_error = QString::fromLocal8Bit(std::strerror(errno ? errno : EIO));
    return written;
}

} // namespace

bool print_out(const QString &text)
{
    return write_utf8(stdout, text);
}

bool print_err(const QString &text)
{
    return write_utf8(stderr, text);
}

std::optional<QString> stdout_failure()
{
    return stdout_error;
}

QString failure_text(const QString &error, const FailureReason &reason)
{
    return failure_in_english(error, reason);
}

QString failure_code(const FailureReason &reason)
{
    switch (reason.cause) {
    case FailureCause::Credentials:
        return QStringLiteral("credentials");
    case FailureCause::TimedOut:
        return QStringLiteral("timed_out");
    case FailureCause::Unreachable:
        return QStringLiteral("unreachable");
    case FailureCause::NotApi:
        return QStringLiteral("not_api");
    case FailureCause::Tls:
        return QStringLiteral("tls");
    case FailureCause::Refused:
        return QStringLiteral("refused");
    case FailureCause::Protocol:
        return QStringLiteral("protocol");
    case FailureCause::Cancelled:
        return QStringLiteral("cancelled");
    case FailureCause::None:
        break;
    }
    return error_code::router;
}

void set_json_failures(bool on)
{
    json_failures = on;
}

int fail(int status, const QString &text, const QString &code, const QJsonObject &fields)
{
    print_err(QStringLiteral("peerloom-cli: ") + text + QLatin1Char('\n'));
    if (json_failures) {
        QJsonObject failure{{QStringLiteral("error"), code.isEmpty() ? default_code(status) : code},
                            {QStringLiteral("message"), text},
                            {QStringLiteral("status"), status}};
        for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
            failure.insert(it.key(), it.value());
        print_json(QJsonDocument(failure));
    }
    return status;
}

int router_fail(const QString &text, const FailureReason &reason, const QJsonObject &fields)
{
    return fail(exit_status::router, text, failure_code(reason), fields);
}

void warn_endpoint(const QString &why, const QString &endpoint)
{
    if (!why.isEmpty())
        print_err(QStringLiteral("peerloom-cli: warning: the router's public address could not be read (%1); "
                                 "the configuration names %2\n")
                      .arg(why, endpoint));
}

bool print_json(const QJsonDocument &document)
{
    return print_out(QString::fromUtf8(document.toJson(QJsonDocument::Indented)));
}

QJsonObject peer_json(const WgPeer &peer)
{
    return {{QStringLiteral("id"), peer.id},
            {QStringLiteral("interface"), peer.interface},
            {QStringLiteral("name"), peer.name},
            {QStringLiteral("comment"), peer.comment},
            {QStringLiteral("allowed_address"), peer.allowed_address.text},
            {QStringLiteral("public_key"), peer.public_key},
            {QStringLiteral("endpoint"), optional_endpoint_text(peer.endpoint)},
            {QStringLiteral("configured_endpoint"), optional_endpoint_text(peer.configured_endpoint)},
            {QStringLiteral("last_handshake"), peer.last_handshake},
            {QStringLiteral("last_handshake_seconds"),
             peer.handshake_age ? QJsonValue(double(*peer.handshake_age)) : QJsonValue()},
            {QStringLiteral("persistent_keepalive"), peer.keepalive},
            {QStringLiteral("preshared_key"), peer.has_preshared_key},
            {QStringLiteral("disabled"), peer.disabled},
            {QStringLiteral("rx"), double(peer.rx)},
            {QStringLiteral("tx"), double(peer.tx)},
            {QStringLiteral("client_address"), peer.client_address.text},
            {QStringLiteral("client_dns"), peer.client_dns.text},
            {QStringLiteral("client_endpoint"), optional_endpoint_text(peer.client_endpoint)},
            {QStringLiteral("client_keepalive"), optional_duration_text(peer.client_keepalive)}};
}

QJsonArray plan_json(const WritePlan &plan)
{
    QJsonArray writes;
    for (const PlannedWrite &write : plan) {
        QJsonObject attributes;
        for (const auto &attr : write.attributes)
            attributes.insert(attr.first, shown_value(attr.first, attr.second));
        writes.append(QJsonObject{{QStringLiteral("command"), write.command},
                                  {QStringLiteral("attributes"), attributes}});
    }
    return writes;
}

QString plan_text(const WritePlan &plan)
{
    QString text;
    for (const PlannedWrite &write : plan) {
        text += write.command;
        for (const auto &attr : write.attributes)
            text += QStringLiteral(" %1=%2").arg(attr.first, shown_value(attr.first, attr.second));
        text += QLatin1Char('\n');
    }
    return text;
}

QJsonObject done_json(const QString &action, bool changed, bool dry_run, const QList<WgPeer> &peers,
                      const WritePlan &plan, const QJsonObject &fields)
{
    QJsonArray listed;
    for (const WgPeer &peer : peers)
        listed.append(peer_json(peer));
    QJsonObject json = fields;
    json.insert(QStringLiteral("action"), action);
    json.insert(QStringLiteral("changed"), changed);
    json.insert(QStringLiteral("dry_run"), dry_run);
    json.insert(QStringLiteral("peers"), listed);
    if (dry_run)
        json.insert(QStringLiteral("plan"), plan_json(plan));
    return json;
}

QString table(const QStringList &headers, const QList<QStringList> &rows)
{
    QList<int> widths;
    for (const QString &header : headers)
        widths.append(header.size());
    for (const QStringList &row : rows)
        for (int i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = qMax(widths[i], row[i].size());
    const auto line = [&widths](const QStringList &cells) {
        QString out;
        for (int i = 0; i < cells.size(); ++i) {
            const bool last = i + 1 == cells.size();
            out += last ? cells[i] : cells[i].leftJustified(widths.value(i)) + QStringLiteral("  ");
        }
        return out + QLatin1Char('\n');
    };
    QString out = line(headers);
    for (const QStringList &row : rows)
        out += line(row);
    return out;
}

QString write_secret_text(const QString &path, const QString &text)
{
    const QString whole = text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n');
    if (path.isEmpty() || path == QLatin1String("-"))
        return print_out(whole) ? QString() : QStringLiteral("standard output: ") + stdout_failure().value_or(QString());
    return write_private_text_file(path, whole);
}
