#pragma once

// Lets QtTest tables and comparisons carry "text or no value" results and
// print them readably when a comparison fails.

#include <QMetaType>
#include <QString>
#include <QtTest>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)

namespace QTest {
template <>
inline char *toString(const std::optional<QString> &value)
{
    return value ? QTest::toString(QStringLiteral("\"%1\"").arg(*value))
                 : qstrdup("no value");
}
} // namespace QTest
