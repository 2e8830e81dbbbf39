#include "address.h"

#include <QStringList>

#include <arpa/inet.h>
#include <sys/socket.h>


const QString TAG_PREFIX = QStringLiteral("Клиентско устройство с IP:");

namespace {

// Up to three ASCII digits (QChar::isDigit would take other scripts' digits too).
std::optional<int> parse_decimal(QStringView text, int max)
{
    if (text.isEmpty() || text.size() > 3 || (text.size() > 1 && text.front() == QLatin1Char('0')))
        return std::nullopt;
    int value = 0;
    for (const QChar ch : text) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (ch.unicode() - '0');
    }
    if (value > max)
        return std::nullopt;
    return value;
}

std::optional<quint32> parse_ipv4(QStringView text)
{
    if (text.size() > 15) // 255.255.255.255; spares splitting a huge text
        return std::nullopt;
    const QList<QStringView> octets = text.split(QLatin1Char('.'));
    if (octets.size() != 4)
        return std::nullopt;
    quint32 address = 0;
    for (const QStringView octet : octets) {
        const std::optional<int> value = parse_decimal(octet, 255);
        if (!value)
            return std::nullopt;
        address = (address << 8) | quint32(*value);
    }
    return address;
}

// The prefix length of a contiguous netmask (ones, then zeros), or no value.
std::optional<int> prefix_of_netmask(quint32 mask)
{
    const quint32 inverted = ~mask;
    if ((inverted & (inverted + 1)) != 0) // the zeros are not one run at the end
        return std::nullopt;
    int prefix = 0;
    for (quint32 bit = 0x80000000u; bit != 0 && (mask & bit); bit >>= 1)
        ++prefix;
    return prefix;
}

std::optional<int> parse_mask(QStringView text)
{
    if (!text.contains(QLatin1Char('.')))
        return parse_decimal(text, 32);
    const std::optional<quint32> mask = parse_ipv4(text);
    if (!mask)
        return std::nullopt;
    // A netmask first (so 0.0.0.0 is /0), then a host mask such as 0.0.0.255.
    if (const std::optional<int> prefix = prefix_of_netmask(*mask))
        return prefix;
    return prefix_of_netmask(~*mask);
}

} // namespace

std::optional<Ipv4Interface> parse_ipv4_interface(const QString &text)
{
    const int slash = text.indexOf(QLatin1Char('/'));
    const QStringView view(text);
    const std::optional<quint32> address =
        parse_ipv4(slash < 0 ? view : view.left(slash));
    if (!address)
        return std::nullopt;
    if (slash < 0)
        return Ipv4Interface{*address, 32};
    const std::optional<int> prefix = parse_mask(view.mid(slash + 1));
    if (!prefix)
        return std::nullopt;
    return Ipv4Interface{*address, *prefix};
}

QString ipv4_text(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xff)
        .arg((address >> 8) & 0xff)
        .arg(address & 0xff);
}

std::optional<Ipv6Interface> parse_ipv6_interface(const QString &text)
{
    // The longest IPv6 text is 45 characters, "/128" adds 4.
    if (text.size() > 49 || !text.contains(QLatin1Char(':')))
        return std::nullopt;
    const int slash = text.indexOf(QLatin1Char('/'));
    int prefix = 128;
    if (slash >= 0) {
        const std::optional<int> length = parse_decimal(QStringView(text).mid(slash + 1), 128);
        if (!length)
            return std::nullopt;
        prefix = *length;
    }
    const QByteArray latin = (slash < 0 ? text : text.left(slash)).toLatin1();
    unsigned char bytes[16];
    // inet_pton takes only the plain forms: no zone, no white space.
    if (inet_pton(AF_INET6, latin.constData(), bytes) != 1)
        return std::nullopt;
    Ipv6Number address = 0;
    for (const unsigned char byte : bytes)
        address = (address << 8) | byte;
    return Ipv6Interface{address, prefix};
}

bool is_ipv6_address(const QString &text)
{
    return !text.contains(QLatin1Char('/')) && parse_ipv6_interface(text).has_value();
}

bool is_ip_address(const QString &text)
{
    // Strict dotted quads: "10.8" is no address, where some readers take 10.0.0.8.
    return !text.contains(QLatin1Char('/')) && (parse_ipv4_interface(text) || parse_ipv6_interface(text));
}

QString ipv6_text(Ipv6Number address)
{
    unsigned char bytes[16];
    for (int i = 15; i >= 0; --i) {
        bytes[i] = static_cast<unsigned char>(address & 0xff);
        address >>= 8;
    }
    char text[INET6_ADDRSTRLEN];
    return QString::fromLatin1(inet_ntop(AF_INET6, bytes, text, sizeof text));
}

QString IpAddresses::text() const
{
    if (ipv4.isEmpty() || ipv6.isEmpty())
        return ipv4 + ipv6;
    return ipv4 + QStringLiteral(", ") + ipv6;
}

QString IpNetworks::joined(const QString &separator) const
{
    QStringList texts;
    for (const IpNetwork &entry : entries)
        texts.append(entry.text);
    return texts.join(separator);
}

IpNetworks ip_networks(const QString &text)
{
    IpNetworks networks{{}, text};
    for (const QString &raw : text.split(QLatin1Char(','))) {
        const QString entry = raw.trimmed();
        if (const std::optional<Ipv4Interface> ipv4 = parse_ipv4_interface(entry))
            networks.entries.append({entry, ipv4, std::nullopt});
        else if (const std::optional<Ipv6Interface> ipv6 = parse_ipv6_interface(entry))
            networks.entries.append({entry, std::nullopt, ipv6});
    }
    return networks;
}

IpAddresses ip_addresses(const QString &text)
{
    IpAddresses addresses;
    for (const QString &raw : text.split(QLatin1Char(','))) {
        const QString entry = raw.trimmed();
        if (addresses.ipv4.isEmpty() && parse_ipv4_interface(entry))
            addresses.ipv4 = entry;
        else if (addresses.ipv6.isEmpty() && parse_ipv6_interface(entry))
            addresses.ipv6 = entry;
    }
    return addresses;
}

namespace {

bool starts_with_tag(QStringView text)
{
    return text.size() >= TAG_PREFIX.size()
        && text.left(TAG_PREFIX.size()).compare(TAG_PREFIX, Qt::CaseInsensitive) == 0;
}

// Where an address tag at the end of `base` starts, with the " | " before it,
// or -1. The tag is the first TAG_PREFIX after the last '|'.
int tag_cut_position(const QString &base)
{
    const int last_bar = base.lastIndexOf(QLatin1Char('|'));
    const QStringView view(base);
    int tag = -1;
    for (int i = last_bar + 1; i + TAG_PREFIX.size() <= base.size(); ++i) {
        if (starts_with_tag(view.mid(i))) {
            tag = i;
            break;
        }
    }
    if (tag < 0 || last_bar < 0)
        return tag;
    // The last '|' goes with the tag when only white space stands between
    // them, and so does the white space before that '|'.
    for (int i = last_bar + 1; i < tag; ++i) {
        if (!base.at(i).isSpace())
            return tag;
    }
    int cut = last_bar;
    while (cut > 0 && base.at(cut - 1).isSpace())
        --cut;
    return cut;
}

QString strip_spaces_and_bars(const QString &text)
{
    const auto is_junk = [](QChar ch) { return ch == QLatin1Char(' ') || ch == QLatin1Char('|'); };
    int begin = 0;
    int end = text.size();
    while (begin < end && is_junk(text.at(begin)))
        ++begin;
    while (end > begin && is_junk(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

bool is_ipv4_interface_address(const QString &iface_addr)
{
    return parse_ipv4_interface(iface_addr).has_value();
}

void UsedAddresses::add(const Ipv4Interface &entry)
{
    if (entry.prefix == 32) {
        hosts.insert(entry.address);
        return;
    }
    const quint32 span = entry.prefix == 0 ? ~quint32(0) : (quint32(1) << (32 - entry.prefix)) - 1;
    const quint32 first = entry.address & ~span;
    ranges.append({first, first | span});
}

const UsedAddresses::Range *UsedAddresses::range_holding(quint32 address) const
{
    for (const Range &range : ranges)
        if (address >= range.first && address <= range.last)
            return &range;
    return nullptr;
}

bool UsedAddresses::contains(quint32 address) const
{
    return hosts.contains(address) || range_holding(address);
}

namespace {

quint32 netmask(int prefix)
{
    return prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
}

Ipv6Number ipv6_span(int prefix)
{
    return prefix == 0 ? ~Ipv6Number(0) : (Ipv6Number(1) << (128 - prefix)) - 1;
}

} // namespace

void UsedAddresses::add(const Ipv6Interface &entry)
{
    if (entry.prefix == 128) {
        ipv6_hosts.insert(entry.address);
        return;
    }
    const Ipv6Number span = ipv6_span(entry.prefix);
    ipv6_ranges.append({entry.address & ~span, (entry.address & ~span) | span});
}

void UsedAddresses::add_list(const QString &entries)
{
    add(ip_networks(entries));
}

void UsedAddresses::add(const IpNetworks &entries)
{
    for (const IpNetwork &entry : entries.entries) {
        if (entry.ipv4)
            add(*entry.ipv4);
        else
            add(*entry.ipv6);
    }
}

void UsedAddresses::unite(const UsedAddresses &other)
{
    hosts.unite(other.hosts);
    ranges.append(other.ranges);
    ipv6_hosts.insert(other.ipv6_hosts.begin(), other.ipv6_hosts.end());
    ipv6_ranges.append(other.ipv6_ranges);
}

const UsedAddresses::Ipv6Range *UsedAddresses::range_holding(Ipv6Number address) const
{
    for (const Ipv6Range &range : ipv6_ranges)
        if (address >= range.first && address <= range.last)
            return &range;
    return nullptr;
}

bool UsedAddresses::contains(Ipv6Number address) const
{
    return ipv6_hosts.count(address) > 0 || range_holding(address);
}

bool UsedAddresses::holds_any(const IpAddresses &client) const
{
    const std::optional<Ipv4Interface> ipv4 = parse_ipv4_interface(client.ipv4);
    const std::optional<Ipv6Interface> ipv6 = parse_ipv6_interface(client.ipv6);
    return (ipv4 && contains(ipv4->address)) || (ipv6 && contains(ipv6->address));
}

QString allocate_client_address(const QString &iface_addr, const QSet<quint32> &used)
{
    UsedAddresses hosts;
    hosts.hosts = used;
    return allocate_client_address(iface_addr, hosts);
}

QString allocate_client_address(const QString &iface_addr, const UsedAddresses &used)
{
    const std::optional<Ipv4Interface> iface = parse_ipv4_interface(iface_addr);
    if (!iface)
        return QString();
    // 64-bit so that /0 (2^32 addresses) does not wrap.
    const quint64 size = quint64(1) << (32 - iface->prefix);
    const quint64 network = iface->address & ~quint32(size - 1);
    quint64 first = network;
    quint64 last = network + size - 1;
    if (iface->prefix <= 30) { // the network and broadcast addresses are no hosts
        ++first;
        --last;
    }
    for (quint64 candidate = first; candidate <= last; ++candidate) {
        const quint32 address = quint32(candidate);
        // A routed range is passed over whole.
        if (const UsedAddresses::Range *range = used.range_holding(address)) {
            candidate = range->last;
            continue;
        }
        if (address != iface->address && !used.hosts.contains(address))
            return ipv4_text(address) + QLatin1Char('/') + QString::number(iface->prefix);
    }
    return QString();
}

QString allocate_client_ipv6_address(const QString &iface_addr, const UsedAddresses &used, quint32 host_number)
{
    const std::optional<Ipv6Interface> iface = parse_ipv6_interface(iface_addr);
    if (!iface || iface->prefix == 128)
        return QString();
    const Ipv6Number span = ipv6_span(iface->prefix);
    const Ipv6Number network = iface->address & ~span;
    const Ipv6Number last = network | span;
    // Host number 0 is the prefix's own first address, so it also means "none".
    if (host_number != 0 && host_number <= span) {
        const Ipv6Number wanted = network | host_number;
        if (wanted != iface->address && !used.contains(wanted))
            return ipv6_text(wanted) + QLatin1Char('/') + QString::number(iface->prefix);
    }
    // A prefix's first address belongs to its routers (subnet-router anycast).
    for (Ipv6Number candidate = network + 1;; ++candidate) {
        // A routed range is passed over whole.
        if (const UsedAddresses::Ipv6Range *range = used.range_holding(candidate)) {
            if (range->last >= last)
                break;
            candidate = range->last;
            continue;
        }
        if (candidate != iface->address && used.ipv6_hosts.count(candidate) == 0)
            return ipv6_text(candidate) + QLatin1Char('/') + QString::number(iface->prefix);
        if (candidate == last)
            break;
    }
    return QString();
}

IpAddresses allocate_client_addresses(const QString &iface_addrs, const UsedAddresses &used)
{
    const IpAddresses iface = ip_addresses(iface_addrs);
    const QString ipv4 = iface.ipv4.isEmpty() ? QString() : allocate_client_address(iface.ipv4, used);
    // The IPv6 host follows the IPv4 one's number, so one client reads alike in both.
    const std::optional<Ipv4Interface> host = parse_ipv4_interface(ipv4);
    const quint32 host_number = host ? host->address & ~netmask(host->prefix) : 0;
    return {ipv4, iface.ipv6.isEmpty() ? QString() : allocate_client_ipv6_address(iface.ipv6, used, host_number)};
}

QString allocate_client(const QString &iface_addrs, const UsedAddresses &used, QString *full)
{
    const IpAddresses iface = ip_addresses(iface_addrs);
    const IpAddresses allocated = allocate_client_addresses(iface_addrs, used);
    const QString none_left = !iface.ipv4.isEmpty() && allocated.ipv4.isEmpty()   ? iface.ipv4
                              : !iface.ipv6.isEmpty() && allocated.ipv6.isEmpty() ? iface.ipv6
                                                                                  : QString();
    if (full)
        *full = none_left;
    return none_left.isEmpty() ? allocated.text() : QString();
}

namespace {

// `addresses` with every comma-separated entry that is an IPv4 or IPv6
// address rewritten by `rewrite` (an empty result keeps the entry as written).
template <typename Rewrite>
QString rewrite_entries(const QString &addresses, Rewrite rewrite)
{
    QStringList entries = addresses.split(QLatin1Char(','));
    for (QString &entry : entries) {
        const QString trimmed = entry.trimmed();
        QString rewritten;
        if (const std::optional<Ipv4Interface> ipv4 = parse_ipv4_interface(trimmed))
            rewritten = rewrite(*ipv4);
        else if (const std::optional<Ipv6Interface> ipv6 = parse_ipv6_interface(trimmed))
            rewritten = rewrite(*ipv6);
        if (!rewritten.isEmpty())
            entry = rewritten;
    }
    return entries.join(QLatin1Char(','));
}

} // namespace

QString router_allowed_address(const QString &addresses)
{
    struct HostAlone {
        QString operator()(const Ipv4Interface &entry) const
        {
            if (entry.prefix == 32 || (entry.address & ~netmask(entry.prefix)) == 0)
                return QString();
            return ipv4_text(entry.address) + QStringLiteral("/32");
        }
        QString operator()(const Ipv6Interface &entry) const
        {
            if (entry.prefix == 128 || (entry.address & ipv6_span(entry.prefix)) == 0)
                return QString();
            return ipv6_text(entry.address) + QStringLiteral("/128");
        }
    };
    return rewrite_entries(addresses, HostAlone());
}

QStringList client_routes(const IpAddresses &hosts)
{
    if (hosts.ipv4.isEmpty() || hosts.ipv6.isEmpty())
        return hosts.isEmpty() ? QStringList() : QStringList{hosts.ipv4 + hosts.ipv6};
    return {hosts.ipv4, hosts.ipv6, hosts.ipv4 + QLatin1Char(',') + hosts.ipv6};
}

QString client_interface_address(const QString &addresses, const QString &iface_addr)
{
    const IpAddresses iface = ip_addresses(iface_addr);
    const std::optional<Ipv4Interface> subnet4 = parse_ipv4_interface(iface.ipv4);
    const std::optional<Ipv6Interface> subnet6 = parse_ipv6_interface(iface.ipv6);
    QStringList kept;
    for (const QString &raw : addresses.split(QLatin1Char(','))) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        if (const std::optional<Ipv4Interface> parsed = parse_ipv4_interface(entry); parsed && subnet4) {
            const quint32 mask = netmask(subnet4->prefix);
            if (subnet4->prefix == 32)
                kept.append(entry);
            else if (parsed->prefix >= subnet4->prefix && (parsed->address & mask) == (subnet4->address & mask))
                kept.append(parsed->prefix == 32 ? ipv4_text(parsed->address) + QLatin1Char('/')
                                                       + QString::number(subnet4->prefix)
                                                 : entry);
        } else if (const std::optional<Ipv6Interface> parsed6 = parse_ipv6_interface(entry); parsed6 && subnet6) {
            const Ipv6Number mask = ~ipv6_span(subnet6->prefix);
            if (subnet6->prefix == 128)
                kept.append(entry);
            else if (parsed6->prefix >= subnet6->prefix && (parsed6->address & mask) == (subnet6->address & mask))
                kept.append(parsed6->prefix == 128 ? ipv6_text(parsed6->address) + QLatin1Char('/')
                                                         + QString::number(subnet6->prefix)
                                                   : entry);
        } else {
            kept.append(entry);
        }
    }
    return kept.join(QStringLiteral(", "));
}

QString router_client_address(const QString &addresses, const QString &iface_addr)
{
    return client_interface_address(addresses, iface_addr).replace(QStringLiteral(", "), QStringLiteral(","));
}

std::optional<QString> compose_comment(const QString &base_comment, const QString &addr_cidr)
{
    QString base = base_comment.trimmed();
    const int cut = tag_cut_position(base);
    if (cut >= 0)
        base = base.left(cut).trimmed();

    const auto without_prefix = [](const QString &entry) { return entry.section(QLatin1Char('/'), 0, 0).trimmed(); };
    const QString first = without_prefix(addr_cidr.trimmed().section(QLatin1Char(','), 0, 0));
    const IpAddresses addresses = ip_addresses(addr_cidr);
    // An empty first entry names nothing, as an empty field does.
    const QString ip_only = first.isEmpty() || addresses.isEmpty()
                                ? first
                                : IpAddresses{without_prefix(addresses.ipv4), without_prefix(addresses.ipv6)}.text();

    if (ip_only.isEmpty()) {
        if (base.isEmpty())
            return std::nullopt;
        return base;
    }
    const QString tag = TAG_PREFIX + QLatin1Char(' ') + ip_only;
    if (base.isEmpty())
        return tag;
    return strip_spaces_and_bars(base + QStringLiteral(" | ") + tag);
}

QString comment_with_name(const QString &name, const QString &comment)
{
    if (name.isEmpty())
        return comment;
    if (comment.isEmpty())
        return name;
    return name + QStringLiteral(" | ") + comment;
}

QString name_in_comment(const QString &comment)
{
    const int bar = comment.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return QString();
    const QString first = comment.left(bar).trimmed();
    return starts_with_tag(first) ? QString() : first;
}

QString comment_after_name(const QString &comment)
{
    if (name_in_comment(comment).isEmpty())
        return comment;
    return comment.mid(comment.indexOf(QLatin1Char('|')) + 1).trimmed();
}
