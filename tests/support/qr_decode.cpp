#include "qr_decode.h"

#include <QImage>

#include <ZXing/ReadBarcode.h>

QString decode_qr_png(const QByteArray &png)
{
    QImage image;
    if (!image.loadFromData(png, "PNG"))
        return QString();
    image = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(),
                                ZXing::ImageFormat::Lum, int(image.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return QString();
    const auto &bytes = result.bytes();
    return QString::fromUtf8(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
}
