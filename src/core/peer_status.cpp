#include "peer_status.h"

#include <QCoreApplication>

#include <iterator>

namespace {

// One unit of an age, worded in the program's language.
QString age_part(int unit, qint64 count)
{
    switch (unit) {
    case 0:
        return QCoreApplication::translate("PeerStatus", "%1 седм.").arg(count);
    case 1:
        return QCoreApplication::translate("PeerStatus", "%1 д").arg(count);
    case 2:
        return QCoreApplication::translate("PeerStatus", "%1 ч").arg(count);
    case 3:
        return QCoreApplication::translate("PeerStatus", "%1 мин").arg(count);
    default:
        return QCoreApplication::translate("PeerStatus", "%1 сек").arg(count);
    }
}

} // namespace

QString format_age(qint64 seconds)
{
    static const qint64 unit_seconds[] = {604800, 86400, 3600, 60, 1};
    const int last = int(std::size(unit_seconds)) - 1;
    for (int i = 0; i < last; ++i) {
        if (seconds < unit_seconds[i])
            continue;
        const qint64 rest = seconds % unit_seconds[i] / unit_seconds[i + 1];
        const QString whole = age_part(i, seconds / unit_seconds[i]);
        return rest ? whole + QLatin1Char(' ') + age_part(i + 1, rest) : whole;
    }
    return age_part(last, seconds);
}

QString format_bytes(qint64 bytes)
{
    if (bytes < 1024)
        return QCoreApplication::translate("PeerStatus", "%1 Б").arg(bytes);
    // Each language words the units and puts its own decimal separator
    // between the whole and the tenth.
    static const char *const units[] = {
        QT_TRANSLATE_NOOP("PeerStatus", "%1,%2 КиБ"), QT_TRANSLATE_NOOP("PeerStatus", "%1,%2 МиБ"),
        QT_TRANSLATE_NOOP("PeerStatus", "%1,%2 ГиБ"), QT_TRANSLATE_NOOP("PeerStatus", "%1,%2 ТиБ"),
        QT_TRANSLATE_NOOP("PeerStatus", "%1,%2 ПиБ"),
    };
    double value = double(bytes);
    int unit = -1;
    while (value >= 1024 && unit + 1 < int(std::size(units))) {
        value /= 1024;
        ++unit;
    }
    const qint64 tenths = qRound64(value * 10);
    return QCoreApplication::translate("PeerStatus", units[unit]).arg(tenths / 10).arg(tenths % 10);
}
