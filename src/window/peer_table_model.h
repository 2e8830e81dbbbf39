#pragma once

// The peers of the chosen interface as the window lists them: one row per
// peer in the router's order, a column per shown value, and the record each
// row loads into the form. A status refresh merges into the rows by .id, so
// a view's selection and the form loaded from a row survive it.

#include "router_record.h"
#include "router_view.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QString>
#include <QVector>

class PeerTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // A new status column is one more entry here, its header, and its cases
    // in display_text and row_less.
    enum Column { Name, Comment, Address, Key, Endpoint, Handshake, Received, Sent, ColumnCount };

    explicit PeerTableModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A new list: the rows start again (the interface changed or was read anew).
    void set_peers(const QList<RouterRecord> &peers);
    // A status read of the same interface (records of peer_status_attributes):
    // rows that changed are updated in place, peers that are gone are removed,
    // new ones inserted where the router lists them.
    void merge_status(const QList<RouterRecord> &peers);
    // A row's peer as the router now holds it, after a change made here.
    void replace_record(int row, const RouterRecord &record);
    void remove_peer_row(int row);

    const WgPeer &peer(int row) const { return rows.at(row).peer; }
    const RouterRecord &record(int row) const { return rows.at(row).record; }
    // -1 when no row has it.
    int row_of_id(const QString &id) const;
    int row_of_key(const QString &public_key) const;

    // Whether row `row` shows `needle` (lower case, not empty) in a column, or
    // its public key starts with it.
    bool row_matches(int row, const QString &needle) const;
    // The order of two rows by `column`: numbers (bytes, the handshake's
    // age) as numbers, texts without regard to case.
    bool row_less(int left, int right, int column) const;

    QString display_text(int row, int column) const;

private:
    struct Row {
        WgPeer peer;
        RouterRecord record;
        QString shown; // every shown text, lower case, for the filter
    };
    Row make_row(const RouterRecord &record) const;

    QVector<Row> rows;
    bool names_in_comments = false; // the list's peers keep their names first in their comments
};

// The table's order and its filter: numbers sort as numbers, and a filter
// text keeps the rows that show it anywhere.
class PeerFilterModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit PeerFilterModel(PeerTableModel *peers, QObject *parent = nullptr);

    void set_filter_text(const QString &text);

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex &source_parent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    PeerTableModel *peers;
    QString needle; // lower case
};

// The table of peers; while it has no rows it says why, in its middle
// (an interface without peers).
class PeerTableView : public QTableView {
    Q_OBJECT

public:
    explicit PeerTableView(QWidget *parent = nullptr);

    void set_placeholder(const QString &text);
    QString placeholder() const { return placeholder_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString placeholder_text;
};
