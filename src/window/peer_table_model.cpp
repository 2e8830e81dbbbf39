#include "peer_table_model.h"

#include "peer_attributes.h"
#include "peer_ops.h"
#include "peer_status.h"

#include <QBrush>
#include <QColor>
#include <QHash>
#include <QPainter>

#include <limits>

namespace {

// A peer that never shook hands is older than any that did.
qint64 age_or_never(const WgPeer &peer)
{
    return peer.handshake_age.value_or(std::numeric_limits<qint64>::max());
}

bool is_number_column(int column)
{
    return column == PeerTableModel::Handshake || column == PeerTableModel::Received
           || column == PeerTableModel::Sent;
}

} // namespace

PeerTableModel::PeerTableModel(QObject *parent) : QAbstractTableModel(parent) {}

int PeerTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows.size();
}

int PeerTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString PeerTableModel::display_text(int row, int column) const
{
    const WgPeer &p = rows.at(row).peer;
    switch (column) {
    case Name:
        return p.name.isEmpty() ? tr("<no name>") : p.name;
    case Comment:
        return p.comment;
    case Address:
        return p.allowed_address;
    case Key:
        return p.public_key.left(8) + QStringLiteral("...");
    case Endpoint:
        // Where the client is now, and where the router was told to reach it when that differs.
        if (p.configured_endpoint.isEmpty() || p.configured_endpoint == p.endpoint)
            return p.endpoint;
        if (p.endpoint.isEmpty())
            return p.configured_endpoint;
        return tr("%1 (зададен %2)").arg(p.endpoint, p.configured_endpoint);
    case Handshake:
        return p.handshake_age ? format_age(*p.handshake_age) : p.last_handshake;
    case Received:
        return format_bytes(p.rx);
    case Sent:
        return format_bytes(p.tx);
    default:
        return QString();
    }
}

QVariant PeerTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size())
        return QVariant();
    const bool disabled = rows.at(index.row()).peer.disabled;
    switch (role) {
    case Qt::DisplayRole:
        return display_text(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return is_number_column(index.column()) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::ForegroundRole:
        // A disabled peer is seen at a glance: its whole row greyed.
        return disabled ? QVariant(QBrush(QColor(0x9e, 0x9e, 0x9e))) : QVariant();
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        return disabled ? QVariant(tr("Изключен")) : QVariant();
    default:
        return QVariant();
    }
}

QVariant PeerTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Name:
        return tr("Име");
    case Comment:
        return tr("Коментар");
    case Address:
        return tr("Адрес");
    case Key:
        return tr("Ключ");
    case Endpoint:
        return tr("Endpoint");
    case Handshake:
        return tr("Последен handshake");
    case Received:
        return tr("Получени");
    case Sent:
        return tr("Изпратени");
    default:
        return QVariant();
    }
}

PeerTableModel::Row PeerTableModel::make_row(const RouterRecord &record) const
{
    Row row{wg_peer(record), record, QString()};
    // A router without peer names keeps them first in the comments: shown as names.
    row.peer.name = peer_name(record, names_in_comments);
    const WgPeer &p = row.peer;
    row.shown = QStringList{p.name, p.comment, p.allowed_address, p.endpoint, p.configured_endpoint}
                    .join(QLatin1Char('\n'))
                    .toLower();
    return row;
}

void PeerTableModel::set_peers(const QList<RouterRecord> &peers)
{
    beginResetModel();
    rows.clear();
    rows.reserve(peers.size());
    names_in_comments = !peers.isEmpty() && ::names_in_comments(peers);
    for (const RouterRecord &record : peers)
        rows.append(make_row(record));
    endResetModel();
}

void PeerTableModel::merge_status(const QList<RouterRecord> &peers)
{
    QHash<QString, int> fresh_at; // .id -> its place in `peers`
    fresh_at.reserve(peers.size());
    for (int i = 0; i < peers.size(); ++i) {
        const QString id = peers.at(i).value(peer_attr::id);
        if (!id.isEmpty())
            fresh_at.insert(id, i);
    }

    // Gone, or listed out of the router's order now (put back in place below):
    // removed, runs of neighbours at once. A row without an id is never matched.
    QVector<bool> keep(rows.size(), false);
    int last_place = -1;
    for (int r = 0; r < rows.size(); ++r) {
        const int place = rows.at(r).peer.id.isEmpty() ? -1 : fresh_at.value(rows.at(r).peer.id, -1);
        keep[r] = place > last_place;
        if (keep[r])
            last_place = place;
    }
    for (int r = rows.size() - 1; r >= 0;) {
        if (keep[r]) {
            --r;
            continue;
        }
        int first = r;
        while (first > 0 && !keep[first - 1])
            --first;
        beginRemoveRows(QModelIndex(), first, r);
        rows.remove(first, r - first + 1);
        endRemoveRows();
        r = first - 1;
    }

    // The kept rows are now in the router's order: walk both lists, updating
    // the kept and inserting the new. Changed neighbours are told as one
    // range, so a sorted view re-sorts once, not once a row.
    const QStringList &shown = peer_status_attributes();
    int changed_from = -1;
    int changed_to = -1;
    const auto tell_changed = [&] {
        if (changed_from >= 0)
            emit dataChanged(index(changed_from, 0), index(changed_to, ColumnCount - 1));
        changed_from = -1;
    };
    int r = 0;
    for (int i = 0; i < peers.size();) {
        const RouterRecord &fresh = peers.at(i);
        const QString id = fresh.value(peer_attr::id);
        if (r < rows.size() && !id.isEmpty() && rows.at(r).peer.id == id) {
            RouterRecord merged = rows.at(r).record;
            bool changed = false;
            for (const QString &name : shown) {
                const auto it = fresh.constFind(name);
                if (it == fresh.constEnd()) {
                    changed = merged.remove(name) > 0 || changed;
                } else if (merged.value(name) != *it || !merged.contains(name)) {
                    merged.insert(name, *it);
                    changed = true;
                }
            }
            if (changed) {
                rows[r] = make_row(merged);
                if (changed_from >= 0 && changed_to + 1 != r)
                    tell_changed();
                if (changed_from < 0)
                    changed_from = r;
                changed_to = r;
            }
            ++r;
            ++i;
            continue;
        }
        tell_changed();
        // A run of new peers before the next kept row.
        int end = i + 1;
        while (end < peers.size()
               && (r >= rows.size() || peers.at(end).value(peer_attr::id) != rows.at(r).peer.id))
            ++end;
        beginInsertRows(QModelIndex(), r, r + (end - i) - 1);
        for (int k = i; k < end; ++k)
            rows.insert(r + (k - i), make_row(peers.at(k)));
        endInsertRows();
        r += end - i;
        i = end;
    }
    tell_changed();
}

void PeerTableModel::replace_record(int row, const RouterRecord &record)
{
    rows[row] = make_row(record);
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void PeerTableModel::remove_peer_row(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    rows.remove(row);
    endRemoveRows();
}

int PeerTableModel::row_of_id(const QString &id) const
{
    if (id.isEmpty())
        return -1;
    for (int r = 0; r < rows.size(); ++r)
        if (rows.at(r).peer.id == id)
            return r;
    return -1;
}

int PeerTableModel::row_of_key(const QString &public_key) const
{
    const QString wanted = public_key.trimmed();
    if (wanted.isEmpty())
        return -1;
    for (int r = 0; r < rows.size(); ++r)
        if (rows.at(r).peer.public_key == wanted)
            return r;
    return -1;
}

bool PeerTableModel::row_matches(int row, const QString &needle) const
{
    const Row &r = rows.at(row);
    return r.shown.contains(needle) || r.peer.public_key.startsWith(needle, Qt::CaseInsensitive);
}

bool PeerTableModel::row_less(int left, int right, int column) const
{
    const WgPeer &a = rows.at(left).peer;
    const WgPeer &b = rows.at(right).peer;
    switch (column) {
    case Handshake:
        return age_or_never(a) < age_or_never(b);
    case Received:
        return a.rx < b.rx;
    case Sent:
        return a.tx < b.tx;
    default:
        return display_text(left, column).compare(display_text(right, column), Qt::CaseInsensitive) < 0;
    }
}

PeerFilterModel::PeerFilterModel(PeerTableModel *peers, QObject *parent)
    : QSortFilterProxyModel(parent), peers(peers)
{
    setSourceModel(peers);
}

void PeerFilterModel::set_filter_text(const QString &text)
{
    const QString wanted = text.trimmed().toLower();
    if (wanted == needle)
        return;
    needle = wanted;
    // Once for the whole table: a filter that takes and gives back rows here
    // and there would tell the view each run of them on its own.
    invalidate();
}

bool PeerFilterModel::filterAcceptsRow(int source_row, const QModelIndex &) const
{
    return needle.isEmpty() || peers->row_matches(source_row, needle);
}

bool PeerFilterModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    return peers->row_less(left.row(), right.row(), left.column());
}

PeerTableView::PeerTableView(QWidget *parent) : QTableView(parent) {}

void PeerTableView::set_placeholder(const QString &text)
{
    placeholder_text = text;
    viewport()->update();
}

void PeerTableView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (placeholder_text.isEmpty() || (model() && model()->rowCount() > 0))
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    painter.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextWordWrap, placeholder_text);
}
