#pragma once

// Where a client reaches the router, or the router a client: a host and a
// port, read from and written as one text ("vpn.example.org:51820",
// "[2001:db8::7]:51820") the same way wherever an endpoint is.

#include <QString>

#include <optional>

// A DNS name, an IPv4 address or an IPv6 address (in brackets when a port
// follows), and a port or none.
struct Endpoint {
    QString host; // IPv6 without brackets
    QString port; // "" when none was given

    bool operator==(const Endpoint &other) const { return host == other.host && port == other.port; }
    bool operator!=(const Endpoint &other) const { return !(*this == other); }
};

// HOST[:PORT] parsed; no value with `error` set when it does not parse.
std::optional<Endpoint> parse_endpoint(const QString &text, QString *error);
// "host:port", an IPv6 host in brackets ("[2001:db8::7]:51820"), as
// parse_endpoint reads it back; `port` when the endpoint names none. Every
// endpoint shown or written is made here.
QString endpoint_text(const Endpoint &endpoint, const QString &port = QString());
