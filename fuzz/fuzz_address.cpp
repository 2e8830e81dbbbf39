// An interface address (the input up to the first NUL byte, as UTF-8) and a
// used set built from the rest: five bytes per address, the first saying
// whether the other four are an address anywhere or an offset into the
// interface's subnet. A given address lies in the subnet's host range, is
// neither the router's nor used, and every host below it is one of those.

#include "address.h"
#include "fuzz_check.h"

#include <cstdint>

namespace {

quint32 netmask(int prefix)
{
    return prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
}

// Parsing is strict: an accepted text is exactly the canonical form of what
// was read.
void check_strict(const QString &text, const Ipv4Interface &iface)
{
    const int slash = text.indexOf(QLatin1Char('/'));
    FUZZ_CHECK(text.left(slash) == ipv4_text(iface.address) || (slash < 0 && text == ipv4_text(iface.address)));
    if (slash < 0) {
        FUZZ_CHECK(iface.prefix == 32);
        return;
    }
    const QString mask = text.mid(slash + 1);
    FUZZ_CHECK(mask == QString::number(iface.prefix) || mask == ipv4_text(netmask(iface.prefix))
               || mask == ipv4_text(~netmask(iface.prefix)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const int split = input.indexOf('\0');
    const QString text = QString::fromUtf8(split < 0 ? input : input.left(split));
    const std::optional<Ipv4Interface> iface = parse_ipv4_interface(text);
    FUZZ_CHECK(is_ipv4_interface_address(text) == iface.has_value());

    const quint64 span = iface ? quint64(1) << (32 - iface->prefix) : 0;
    const quint32 network = iface ? iface->address & netmask(iface->prefix) : 0;
    QSet<quint32> used;
    for (int at = split < 0 ? input.size() : split + 1; at + 5 <= input.size(); at += 5) {
        const auto *group = reinterpret_cast<const uchar *>(input.constData() + at);
        const quint32 value = quint32(group[1]) << 24 | quint32(group[2]) << 16
                              | quint32(group[3]) << 8 | group[4];
        used.insert(iface && group[0] % 2 == 0 ? quint32(network + value % span) : value);
    }

    const QString client = allocate_client_address(text, used);
    if (!iface) {
        FUZZ_CHECK(client.isEmpty());
        return 0;
    }
    check_strict(text, *iface);

    quint64 first = network;
    quint64 last = network + span - 1;
    if (iface->prefix <= 30) {
        ++first;
        --last;
    }
    const auto taken = [&](quint64 candidate) {
        return quint32(candidate) == iface->address || used.contains(quint32(candidate));
    };
    if (client.isEmpty()) {
        // Only a subnet whose every host is taken gives nothing.
        FUZZ_CHECK(last - first + 1 <= quint64(used.size()) + 1);
        for (quint64 candidate = first; candidate <= last; ++candidate)
            FUZZ_CHECK(taken(candidate));
        return 0;
    }
    const std::optional<Ipv4Interface> given = parse_ipv4_interface(client);
    FUZZ_CHECK(given && given->prefix == iface->prefix);
    FUZZ_CHECK(given->address >= first && given->address <= last);
    FUZZ_CHECK(!taken(given->address));
    for (quint64 candidate = first; candidate < given->address; ++candidate)
        FUZZ_CHECK(taken(candidate));
    return 0;
}
