#pragma once

#include <QByteArray>
#include <QString>

// Reads a QR symbol back from PNG bytes with zxing-cpp. Returns a null
// QString when the image holds no readable symbol. The symbol's raw bytes are
// taken as UTF-8, so the text comes back exactly as it was encoded.
QString decode_qr_png(const QByteArray &png);
