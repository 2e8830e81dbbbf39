// The user's comment and the client's address, split at the first NUL byte.
// The result is never empty text, and an address field whose first entry is
// not empty always ends up in the tag at the result's end: its first IPv4 and
// first IPv6 address, or that first entry when it has neither.

#include "address.h"
#include "fuzz_check.h"

#include <cstdint>

namespace {

QString without_prefix(const QString &entry)
{
    return entry.section(QLatin1Char('/'), 0, 0).trimmed();
}

// The first address of the field, without its prefix length.
QString first_address(const QString &addr_cidr)
{
    return without_prefix(addr_cidr.trimmed().section(QLatin1Char(','), 0, 0).trimmed());
}

// Only spaces and '|' are cleaned from the end of a comment joined to a tag,
// so there a tag whose address ends in them loses them.
QString without_trailing_bars(QString text)
{
    while (text.endsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char('|')))
        text.chop(1);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const int split = input.indexOf('\0');
    const QString base = QString::fromUtf8(split < 0 ? input : input.left(split));
    const QByteArray addr_bytes = split < 0 ? QByteArray() : input.mid(split + 1);
    const QString addr = QString::fromUtf8(addr_bytes.constData(), addr_bytes.size());

    const std::optional<QString> comment = compose_comment(base, addr);
    FUZZ_CHECK(!comment || !comment->isEmpty());
    const QString ip_only = first_address(addr);
    if (ip_only.isEmpty()) {
        FUZZ_CHECK(comment || base.trimmed().isEmpty() || base.contains(TAG_PREFIX, Qt::CaseInsensitive));
        return 0;
    }
    FUZZ_CHECK(comment);
    const IpAddresses both = ip_addresses(addr);
    const QString named =
        both.isEmpty() ? ip_only : IpAddresses{without_prefix(both.ipv4), without_prefix(both.ipv6)}.text();
    const QString tag = TAG_PREFIX + QLatin1Char(' ') + named;
    FUZZ_CHECK(comment->endsWith(tag) || comment->endsWith(without_trailing_bars(tag)));
    return 0;
}
