#include "address.h"

#include <QStringList>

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

QString allocate_client_address(const QString &iface_addr, const QSet<quint32> &used)
{
    return allocate_client_address(iface_addr, UsedAddresses{used, {}});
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

namespace {

quint32 netmask(int prefix)
{
    return prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
}

// `addresses` with every comma-separated entry that parses as IPv4 replaced
// by what `rewrite` makes of it (an empty result keeps the entry as written).
template <typename Rewrite>
QString rewrite_ipv4_entries(const QString &addresses, Rewrite rewrite)
{
    QStringList entries = addresses.split(QLatin1Char(','));
    for (QString &entry : entries) {
        if (const std::optional<Ipv4Interface> parsed = parse_ipv4_interface(entry.trimmed())) {
            const QString rewritten = rewrite(*parsed);
            if (!rewritten.isEmpty())
                entry = rewritten;
        }
    }
    return entries.join(QLatin1Char(','));
}

} // namespace

QString router_allowed_address(const QString &addresses)
{
    return rewrite_ipv4_entries(addresses, [](const Ipv4Interface &entry) {
        if (entry.prefix == 32 || (entry.address & ~netmask(entry.prefix)) == 0)
            return QString();
        return ipv4_text(entry.address) + QStringLiteral("/32");
    });
}

QString client_interface_address(const QString &addresses, const QString &iface_addr)
{
    const std::optional<Ipv4Interface> iface = parse_ipv4_interface(iface_addr);
    if (!iface || iface->prefix == 32)
        return addresses;
    const quint32 mask = netmask(iface->prefix);
    QStringList kept;
    for (const QString &entry : addresses.split(QLatin1Char(','))) {
        const std::optional<Ipv4Interface> parsed = parse_ipv4_interface(entry.trimmed());
        if (!parsed) {
            kept.append(entry);
            continue;
        }
        if (parsed->prefix < iface->prefix || (parsed->address & mask) != (iface->address & mask))
            continue;
        kept.append(parsed->prefix == 32
                        ? ipv4_text(parsed->address) + QLatin1Char('/') + QString::number(iface->prefix)
                        : entry);
    }
    return kept.join(QLatin1Char(','));
}

std::optional<QString> compose_comment(const QString &base_comment, const QString &addr_cidr)
{
    QString base = base_comment.trimmed();
    const int cut = tag_cut_position(base);
    if (cut >= 0)
        base = base.left(cut).trimmed();

    QString ip_only = addr_cidr.trimmed();
    ip_only = ip_only.section(QLatin1Char(','), 0, 0).trimmed();
    ip_only = ip_only.section(QLatin1Char('/'), 0, 0).trimmed();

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
