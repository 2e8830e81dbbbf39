#pragma once

#include <QString>

class MainWindow;

// The client configuration for the given key, address, server key and
// endpoint, with the DNS and AllowedIPs options as the window's fields hold
// them: a blank DNS field gives no DNS line, a blank AllowedIPs field the
// full-tunnel default.
QString build_config_from_fields(const MainWindow &window, const QString &private_key,
                                 const QString &address_cidr, const QString &server_key,
                                 const QString &endpoint);
