#include "peer_table_model.h"

#include "peer_ops.h"
#include "peer_status.h"

#include <QBrush>
#include <QColor>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <iterator>
#include <limits>

namespace {

using Shown = QString (*)(const WgPeer &);
using Order = QVariant (*)(const WgPeer &);

// One column of the table, described once.
struct ColumnSpec {
    const char *header; // translated when shown
    int width;
    Qt::Alignment alignment;
    Shown text;
    Order sort; // none: the text, collated
};

constexpr Qt::Alignment text_alignment = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment number_alignment = Qt::AlignRight | Qt::AlignVCenter;

QString name_text(const WgPeer &p)
{
    return p.name.isEmpty() ? PeerTableModel::tr("<без име>") : p.name;
}

// How long ago the peer last shook hands; the router's own words when they
// are no age, and "never" when it gave none.
QString handshake_text(const WgPeer &p)
{
    if (p.handshake_age)
        return format_age(*p.handshake_age);
    return p.last_handshake.isEmpty() ? PeerTableModel::tr("никога") : p.last_handshake;
}

// Where the client is now, and where the router was told to reach it when that differs.
QString endpoint_shown(const WgPeer &p)
{
    const QString now = optional_endpoint_text(p.endpoint);
    if (!p.configured_endpoint || p.configured_endpoint == p.endpoint)
        return now;
    const QString configured = optional_endpoint_text(p.configured_endpoint);
    if (!p.endpoint)
        return configured;
    return PeerTableModel::tr("%1 (зададен %2)").arg(now, configured);
}

const ColumnSpec columns[] = {
    {QT_TRANSLATE_NOOP("PeerTableModel", "Име"), 140, text_alignment, name_text, nullptr},
    {QT_TRANSLATE_NOOP("PeerTableModel", "Коментар"), 190, text_alignment, [](const WgPeer &p) { return p.comment; },
     nullptr},
    {QT_TRANSLATE_NOOP("PeerTableModel", "Адрес"), 130, text_alignment,
     [](const WgPeer &p) { return p.allowed_address.text; }, nullptr},
    {QT_TRANSLATE_NOOP("PeerTableModel", "Ключ"), 90, text_alignment,
     [](const WgPeer &p) { return p.public_key.left(8) + QChar(0x2026); }, nullptr},
    {QT_TRANSLATE_NOOP("PeerTableModel", "Endpoint"), 170, text_alignment, endpoint_shown, nullptr},
    {QT_TRANSLATE_NOOP("PeerTableModel", "Последен handshake"), 160, number_alignment,
     handshake_text,
     // A peer that never shook hands is older than any that did.
     [](const WgPeer &p) { return QVariant(p.handshake_age.value_or(std::numeric_limits<qint64>::max())); }},
    {QT_TRANSLATE_NOOP("PeerTableModel", "Получени"), 90, number_alignment,
     [](const WgPeer &p) { return format_bytes(p.rx); }, [](const WgPeer &p) { return QVariant(p.rx); }},
    {QT_TRANSLATE_NOOP("PeerTableModel", "Изпратени"), 90, number_alignment,
     [](const WgPeer &p) { return format_bytes(p.tx); }, [](const WgPeer &p) { return QVariant(p.tx); }},
    {QT_TRANSLATE_NOOP("PeerTableModel", "Keepalive"), 90, number_alignment,
     [](const WgPeer &p) { return p.keepalive_seconds.value_or(0) > 0 ? format_age(*p.keepalive_seconds) : QString(); },
     [](const WgPeer &p) { return QVariant(p.keepalive_seconds.value_or(0)); }},
};

const ColumnSpec &column_spec(int column)
{
    return columns[column];
}

} // namespace

PeerTableModel::PeerTableModel(QObject *parent) : QAbstractTableModel(parent) {}

int PeerTableModel::column_count()
{
    return int(std::size(columns));
}

int PeerTableModel::column_width(int column)
{
    return column_spec(column).width;
}

int PeerTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows.size();
}

int PeerTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : column_count();
}

QString PeerTableModel::display_text(int row, int column) const
{
    return column_spec(column).text(rows.at(row).peer);
}

QVariant PeerTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size())
        return QVariant();
    const Row &row = rows.at(index.row());
    const ColumnSpec &column = column_spec(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return column.text(row.peer);
    case SortRole:
        return column.sort ? column.sort(row.peer) : QVariant(column.text(row.peer));
    case FilterRole:
        return row.found;
    case PrefixFilterRole:
        return row.peer.public_key;
    case Qt::TextAlignmentRole:
        return QVariant(int(column.alignment));
    case Qt::ForegroundRole:
        // A disabled peer is seen at a glance: its whole row greyed.
        return row.peer.disabled ? QVariant(QBrush(QColor(0x9e, 0x9e, 0x9e))) : QVariant();
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        return row.peer.disabled ? QVariant(tr("Изключен")) : QVariant();
    default:
        return QVariant();
    }
}

QVariant PeerTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= column_count())
        return QAbstractTableModel::headerData(section, orientation, role);
    return tr(column_spec(section).header);
}

PeerTableModel::Row PeerTableModel::make_row(const WgPeer &listed) const
{
    Row row{listed, listed, QString()};
    // A router without peer names keeps them first in the comments: shown as names.
    row.peer.name = peer_name(listed, names_in_comments);
    const WgPeer &p = row.peer;
    row.found = QStringList{p.name, p.comment, p.allowed_address.text, optional_endpoint_text(p.endpoint),
                            optional_endpoint_text(p.configured_endpoint)}
                    .join(QLatin1Char('\n'))
                    .toLower();
    return row;
}

void PeerTableModel::set_peers(const QList<WgPeer> &peers)
{
    beginResetModel();
    rows.clear();
    rows.reserve(peers.size());
    names_in_comments = !peers.isEmpty() && ::names_in_comments(peers);
    for (const WgPeer &peer : peers)
        rows.append(make_row(peer));
    endResetModel();
}

void PeerTableModel::merge_status(const QList<WgPeer> &peers)
{
    QHash<QString, int> fresh_at; // .id -> its place in `peers`
    fresh_at.reserve(peers.size());
    for (int i = 0; i < peers.size(); ++i)
        if (!peers.at(i).id.isEmpty())
            fresh_at.insert(peers.at(i).id, i);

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
    int changed_from = -1;
    int changed_to = -1;
    const auto tell_changed = [&] {
        if (changed_from >= 0)
            emit dataChanged(index(changed_from, 0), index(changed_to, column_count() - 1));
        changed_from = -1;
    };
    int r = 0;
    for (int i = 0; i < peers.size();) {
        if (r < rows.size() && !peers.at(i).id.isEmpty() && rows.at(r).peer.id == peers.at(i).id) {
            WgPeer merged = rows.at(r).listed;
            if (take_peer_status(merged, peers.at(i))) {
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
        while (end < peers.size() && (r >= rows.size() || peers.at(end).id != rows.at(r).peer.id))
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

void PeerTableModel::replace_peer(int row, const WgPeer &peer)
{
    rows[row] = make_row(peer);
    emit dataChanged(index(row, 0), index(row, column_count() - 1));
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

PeerFilterModel::PeerFilterModel(QAbstractItemModel *source, int sort_role, int filter_role, int prefix_role,
                                 QObject *parent)
    : QSortFilterProxyModel(parent), prefix_role(prefix_role)
{
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    setSortRole(sort_role);
    setFilterRole(filter_role);
    setSourceModel(source);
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

bool PeerFilterModel::filterAcceptsRow(int source_row, const QModelIndex &source_parent) const
{
    if (needle.isEmpty())
        return true;
    const QModelIndex row = sourceModel()->index(source_row, 0, source_parent);
    return row.data(filterRole()).toString().contains(needle)
           || row.data(prefix_role).toString().startsWith(needle, Qt::CaseInsensitive);
}

bool PeerFilterModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QVariant a = left.data(sortRole());
    const QVariant b = right.data(sortRole());
    if (a.type() == QVariant::String && b.type() == QVariant::String)
        return collator.compare(a.toString(), b.toString()) < 0;
    return a.toLongLong() < b.toLongLong();
}

namespace {

// Neither Ctrl nor Shift: a press that only picks, not one that adds to or extends the selection.
bool plain(Qt::KeyboardModifiers modifiers)
{
    return !(modifiers & (Qt::ControlModifier | Qt::ShiftModifier));
}

} // namespace

PeerTableView::PeerTableView(QWidget *parent) : QTableView(parent) {}

QModelIndex PeerTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // A row is what is selected, so Home and End go to the first and last row, as Ctrl+Home and Ctrl+End do.
    if (action == MoveHome || action == MoveEnd)
        modifiers |= Qt::ControlModifier;
    return QTableView::moveCursor(action, modifiers);
}

void PeerTableView::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && currentIndex().isValid()) {
        // Taken here: the view would pass it on to the window as well.
        event->accept();
        emit row_chosen(currentIndex());
        return;
    }
    // The peers' keys are copied by the list's action; the view would copy a cell's text when it is off.
    if (event == QKeySequence::Copy) {
        event->ignore();
        return;
    }
    QTableView::keyPressEvent(event);
}

void PeerTableView::mousePressEvent(QMouseEvent *event)
{
    pressed = event->button() == Qt::LeftButton && plain(event->modifiers()) ? QPersistentModelIndex(indexAt(event->pos()))
                                                                             : QPersistentModelIndex();
    QTableView::mousePressEvent(event);
}

void PeerTableView::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex at = indexAt(event->pos());
    const bool chosen = event->button() == Qt::LeftButton && at.isValid() && pressed.isValid() && at.row() == pressed.row();
    pressed = QPersistentModelIndex();
    // The selection is the row's before it is chosen.
    QTableView::mouseReleaseEvent(event);
    if (chosen)
        emit row_chosen(at);
}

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
