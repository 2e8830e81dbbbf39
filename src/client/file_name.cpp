#include "file_name.h"

namespace {

bool refused_in_file_names(QChar c)
{
    return c.category() == QChar::Other_Control // NUL, tab, line ends, DEL, C1
           || QStringLiteral("<>:\"/\\|?*").contains(c);
}

} // namespace

QString conf_file_name(const QString &peer_name)
{
    const QString suffix = QStringLiteral(".conf");
    const int max_bytes = 255;

    QString name = peer_name.trimmed();
    bool kept_any = false;
    bool leading = true;
    for (QChar &c : name) {
        leading = leading && c == QLatin1Char('.');
        if (leading || refused_in_file_names(c))
            c = QLatin1Char('_');
        else if (!c.isSpace() && c != QLatin1Char('.'))
            kept_any = true;
    }
    if (!kept_any)
        name = QStringLiteral("wg-client");

    // Whole code points only, so no half of a surrogate pair is left over.
    int end = 0;
    for (int bytes = suffix.size(); end < name.size();) {
        const bool pair = name.at(end).isHighSurrogate() && end + 1 < name.size()
                          && name.at(end + 1).isLowSurrogate();
        const int units = pair ? 2 : 1;
        bytes += QStringView(name).mid(end, units).toUtf8().size();
        if (bytes > max_bytes)
            break;
        end += units;
    }
    name.truncate(end);
    return name + suffix;
}
