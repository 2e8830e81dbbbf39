#pragma once

#include <QByteArray>
#include <QString>

// The client's WireGuard configuration text, byte-exact, without a final newline.
// Empty `dns` means no DNS line; an empty preshared key and a keepalive of 0
// add no line to [Peer].
QString build_client_config(const QString &private_key, const QString &address_cidr,
                            const QString &server_pub_b64, const QString &server_endpoint,
                            const QString &dns = QString(),
                            const QString &allowed_ips = QStringLiteral("0.0.0.0/0, ::/0"),
                            const QString &preshared_key = QString(), int keepalive = 0);

// True when a configuration text (as built, or as the user edited it) gives
// its [Interface] an address: a client without one cannot use the tunnel.
// Keys are matched without regard to case, as WireGuard reads them.
bool config_has_address(const QString &conf);

// PNG bytes of a QR symbol holding `text` (UTF-8, smallest version). Throws
// std::runtime_error with the encoder's description when it cannot be made.
QByteArray qr_png_bytes(const QString &text, int box_size = 6, int border = 2);

// The QR symbol of qr_png_bytes as text for a terminal: Unicode half blocks,
// two module rows per line, each line ending in '\n', with `border` modules
// of quiet zone. For a dark terminal (light text) by default: the light
// modules are drawn, the dark ones left to the background; `dark_on_light`
// draws the dark ones instead. Throws as qr_png_bytes does.
QString qr_terminal_text(const QString &text, bool dark_on_light = false, int border = 2);
