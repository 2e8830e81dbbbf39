#pragma once

// Checks of what a user types for a client or a peer, before anything is
// sent or written: values that parse, and none that could start a line of
// their own in a configuration or a router's comment. Each check returns the
// failure's description, or empty text when the value is fine.

#include <QString>

#include <optional>

// The first control character, line or paragraph separator of `text`: what
// a name or a comment must not hold.
std::optional<QChar> first_control_character(const QString &text);
// No control character, no line or paragraph separator: a name, a comment.
QString check_plain_text(const QString &text);
// An IPv4 address (a strict dotted quad) or an IPv6 address, without a prefix.
bool is_ip_address(const QString &text);
// DNS servers, comma-separated IPv4 or IPv6 addresses: what a configuration's
// DNS line and the router's client-dns both hold.
QString check_dns_servers(const QString &text);
// Comma-separated IPv4 or IPv6 addresses, each with or without a prefix
// length: AllowedIPs, or a client's addresses.
QString check_networks(const QString &text);

// Where a client reaches the router: a DNS name, an IPv4 address or an IPv6
// address (in brackets when a port follows), and a port or none.
struct Endpoint {
    QString host; // IPv6 without brackets
    QString port; // "" when none was given
};
// HOST[:PORT] parsed; no value with `error` set when it does not parse.
std::optional<Endpoint> parse_endpoint(const QString &text, QString *error);
// "host:port", an IPv6 host in brackets ("[2001:db8::7]:51820"), as
// parse_endpoint reads it back; `port` when the endpoint names none. Every
// endpoint shown or written is made here.
QString endpoint_text(const Endpoint &endpoint, const QString &port = QString());
