#pragma once

// Checks of what a user types for a client or a peer, before anything is
// sent or written: values that parse, and none that could start a line of
// their own in a configuration or a router's comment. Each check returns the
// failure's description, or empty text when the value is fine.

#include "address.h"
#include "endpoint.h"

#include <QString>

#include <optional>

// The first control character, line or paragraph separator of `text`: what
// a name or a comment must not hold.
std::optional<QChar> first_control_character(const QString &text);
// No control character, no line or paragraph separator: a name, a comment.
QString check_plain_text(const QString &text);
// DNS servers, comma-separated IPv4 or IPv6 addresses: what a configuration's
// DNS line and the router's client-dns both hold.
QString check_dns_servers(const QString &text);
// Comma-separated IPv4 or IPv6 addresses, each with or without a prefix
// length: AllowedIPs, or a client's addresses.
QString check_networks(const QString &text);
