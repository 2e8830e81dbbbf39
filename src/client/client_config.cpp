#include "client_config.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QStringList>

#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

// Level M: a configuration of 250 to 350 bytes fits version 11 to 14, modules
// large enough for a phone to read off a screen, with some margin for glare.
constexpr QRecLevel kLevel = QR_ECLEVEL_M;
// What version 40 holds in 8-bit mode at levels L, M, Q and H. Longer texts
// are refused before the encoder spends a byte of memory per bit on them.
constexpr int kMaxBytes[] = {2953, 2331, 1663, 1273};
// Far beyond any useful size (version 40 at the defaults is 1086 pixels), yet
// small enough to allocate.
constexpr qint64 kMaxImageSide = 16384;

struct QrInputFree {
    void operator()(QRinput *input) const { QRinput_free(input); }
};
struct QrCodeFree {
    void operator()(QRcode *code) const { QRcode_free(code); }
};

std::runtime_error encoder_error(int error)
{
    return std::runtime_error(std::strerror(error));
}

std::unique_ptr<QRcode, QrCodeFree> encode(const QByteArray &data)
{
    if (data.size() > kMaxBytes[kLevel])
        throw encoder_error(ERANGE);
    // What QRcode_encodeData does, except that an empty text is allowed: it
    // makes a version 1 symbol with no data.
    errno = 0;
    const std::unique_ptr<QRinput, QrInputFree> input(QRinput_new2(0, kLevel));
    if (!input)
        throw encoder_error(errno);
    if (!data.isEmpty()
        && QRinput_append(input.get(), QR_MODE_8, data.size(),
                          reinterpret_cast<const unsigned char *>(data.constData()))
               != 0)
        throw encoder_error(errno);
    std::unique_ptr<QRcode, QrCodeFree> code(QRcode_encodeInput(input.get()));
    if (!code)
        throw encoder_error(errno);
    return code;
}

} // namespace

QString build_client_config(const QString &private_key, const QString &address_cidr,
                            const QString &server_pub_b64, const QString &server_endpoint,
                            const QString &dns, const QString &allowed_ips,
                            const QString &preshared_key, int keepalive)
{
    QStringList lines{QStringLiteral("[Interface]")};
    lines << (private_key.isEmpty()
                  ? QStringLiteral("# PrivateKey липсва – задайте PrivateKey в UI преди импорт")
                  : QStringLiteral("PrivateKey = ") + private_key);
    if (!address_cidr.isEmpty())
        lines << QStringLiteral("Address = ") + address_cidr;
    if (!dns.isEmpty())
        lines << QStringLiteral("DNS = ") + dns;
    lines << QString() << QStringLiteral("[Peer]");
    lines << (server_pub_b64.isEmpty() ? QStringLiteral("# PublicKey = <не е прочетен от рутера>")
                                       : QStringLiteral("PublicKey = ") + server_pub_b64);
    if (!preshared_key.isEmpty())
        lines << QStringLiteral("PresharedKey = ") + preshared_key;
    lines << QStringLiteral("Endpoint = ") + server_endpoint
          << QStringLiteral("AllowedIPs = ") + allowed_ips;
    if (keepalive > 0)
        lines << QStringLiteral("PersistentKeepalive = ") + QString::number(keepalive);
    return lines.join(QLatin1Char('\n'));
}

bool config_has_address(const QString &conf)
{
    bool in_interface = false;
    for (const QString &raw : conf.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            in_interface = line.compare(QLatin1String("[Interface]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (!in_interface || equals < 0 || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.left(equals).trimmed().compare(QLatin1String("Address"), Qt::CaseInsensitive) == 0
            && !line.mid(equals + 1).trimmed().isEmpty())
            return true;
    }
    return false;
}

QByteArray qr_png_bytes(const QString &text, int box_size, int border)
{
    if (box_size < 1 || border < 0)
        throw std::runtime_error("QR image: the module size must be positive and the border "
                                 "not negative");
    const auto code = encode(text.toUtf8());
    const int modules = code->width;
    const qint64 wanted_side = (qint64(modules) + 2 * qint64(border)) * box_size;
    if (wanted_side > kMaxImageSide)
        throw std::runtime_error("QR image: " + std::to_string(wanted_side)
                                 + " pixels per side is too large");

    const int side = int(wanted_side);
    QImage image(side, side, QImage::Format_Mono);
    if (image.isNull())
        throw std::runtime_error("QR image: out of memory");
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    // Each module row is drawn into one scan line, then copied to the rest of its box.
    for (int my = 0; my < modules; ++my) {
        const int top = (my + border) * box_size;
        uchar *line = image.scanLine(top);
        for (int mx = 0; mx < modules; ++mx) {
            if (!(code->data[my * modules + mx] & 1)) // bit 0 is the dark module
                continue;
            const int left = (mx + border) * box_size;
            for (int x = left; x < left + box_size; ++x)
                line[x >> 3] |= uchar(0x80 >> (x & 7));
        }
        for (int y = top + 1; y < top + box_size; ++y)
            std::memcpy(image.scanLine(y), line, size_t(image.bytesPerLine()));
    }

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        throw std::runtime_error("QR image: " + writer.errorString().toStdString());
    return png;
}

QString qr_terminal_text(const QString &text, bool dark_on_light, int border)
{
    if (border < 0)
        throw std::runtime_error("QR text: the border must not be negative");
    const auto code = encode(text.toUtf8());
    const int modules = code->width;
    const int side = modules + 2 * border;
    // Dark (true) or light, the quiet zone and the row past an odd side light.
    const auto dark = [&](int x, int y) {
        const int mx = x - border, my = y - border;
        return mx >= 0 && my >= 0 && mx < modules && my < modules
               && (code->data[my * modules + mx] & 1); // bit 0 is the dark module
    };
    // Each character is two module rows: the upper half and the lower.
    static const QChar cells[4] = {QChar(' '), QChar(0x2584), QChar(0x2580), QChar(0x2588)}; // none, lower, upper, both
    QString out;
    out.reserve((side + 1) * (side / 2 + 1));
    for (int y = 0; y < side; y += 2) {
        for (int x = 0; x < side; ++x) {
            // Inked are the dark modules on a light screen, the light ones on a dark screen.
            const bool upper = dark(x, y) == dark_on_light;
            const bool lower = (y + 1 < side ? dark(x, y + 1) : false) == dark_on_light;
            out += cells[(upper ? 2 : 0) + (lower ? 1 : 0)];
        }
        out += QLatin1Char('\n');
    }
    return out;
}
