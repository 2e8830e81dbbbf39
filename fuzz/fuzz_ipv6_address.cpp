// An IPv6 interface address (the input up to the first NUL byte, as UTF-8)
// and what the interface's peers route, from the rest (as an allowed-address
// list). A given address lies in the prefix after its first address, is
// neither the router's nor routed by a peer, and goes to the router and back
// to the client's configuration unchanged; in a prefix of a few thousand
// addresses, every host below it is taken.

#include "address.h"
#include "fuzz_check.h"

#include <cstdint>

namespace {

// Small enough to walk whole.
constexpr int kWalkedPrefix = 116;

Ipv6Number span_of(int prefix)
{
    return prefix == 0 ? ~Ipv6Number(0) : (Ipv6Number(1) << (128 - prefix)) - 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const int split = input.indexOf('\0');
    const QString text = QString::fromUtf8(split < 0 ? input : input.left(split));
    const QString routed = split < 0 ? QString() : QString::fromUtf8(input.mid(split + 1));

    const std::optional<Ipv6Interface> iface = parse_ipv6_interface(text);
    if (iface) {
        // The shortest text reads back as the same address.
        const std::optional<Ipv6Interface> again = parse_ipv6_interface(ipv6_text(iface->address));
        FUZZ_CHECK(again && again->address == iface->address && again->prefix == 128);
    }
    UsedAddresses used;
    used.add_list(routed);
    const QString client = allocate_client_ipv6_address(text, used);
    if (!iface || iface->prefix == 128) {
        FUZZ_CHECK(client.isEmpty());
        return 0;
    }
    const Ipv6Number network = iface->address & ~span_of(iface->prefix);
    const Ipv6Number last = network | span_of(iface->prefix);
    const auto taken = [&](Ipv6Number candidate) { return candidate == iface->address || used.contains(candidate); };
    const bool walked = iface->prefix >= kWalkedPrefix;
    if (client.isEmpty()) {
        for (Ipv6Number candidate = network + 1; walked && candidate <= last && candidate != 0; ++candidate)
            FUZZ_CHECK(taken(candidate));
        return 0;
    }
    const std::optional<Ipv6Interface> given = parse_ipv6_interface(client);
    FUZZ_CHECK(given && given->prefix == iface->prefix);
    FUZZ_CHECK(given->address > network && given->address <= last);
    FUZZ_CHECK(!taken(given->address));
    for (Ipv6Number candidate = network + 1; walked && candidate < given->address; ++candidate)
        FUZZ_CHECK(taken(candidate));
    // On the router as a host route, and back with the prefix's length.
    const QString route = router_allowed_address(client);
    FUZZ_CHECK(route == ipv6_text(given->address) + QStringLiteral("/128"));
    FUZZ_CHECK(client_interface_address(route, text) == client);
    return 0;
}
