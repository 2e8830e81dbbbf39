/*
 * Takes the first non-empty value of two spellings, preferring `first`, else `fallback`.
 */
#include "router_record.h"

QString record_value(const RouterRecord &record, const QString &first, const QString &second,
                     const QString &fallback)
{
    const QString a = record.value(first);
    if (!a.isEmpty())
        return a;
    const QString b = record.value(second);
    return b.isEmpty() ? fallback : b;
}
