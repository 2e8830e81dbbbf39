#pragma once

// The peers of the chosen interface as the window lists them: one row per
// peer in the router's order, a column per shown value, and the peer each
// row loads into the form. A status refresh merges into the rows by .id, so
// a view's selection and the form loaded from a row survive it.

#include "router_view.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QList>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QString>
#include <QVector>

class PeerTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Every column is described once, in a table in the .cpp: its header,
    // width, alignment, text and sort value. These name the ones the window
    // and its tests refer to; a new column needs no name here.
    enum Column { Name, Comment, Address, Key, Endpoint, Handshake, Received, Sent };
    enum Role {
        SortRole = Qt::UserRole, // a row's order by a column: a number, or a text to collate
        FilterRole,              // what a search finds anywhere in (first column)
        PrefixFilterRole,        // what a search finds at its start (first column)
    };

    explicit PeerTableModel(QObject *parent = nullptr);

    static int column_count();
    // The column's width when the table opens, in pixels.
    static int column_width(int column);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A new list: the rows start again (the interface changed or was read anew).
    void set_peers(const QList<WgPeer> &peers);
    // A status read of the same interface (list_peer_status): rows that
    // changed are updated in place, peers that are gone are removed, new ones
    // inserted where the router lists them.
    void merge_status(const QList<WgPeer> &peers);
    // A row's peer as the router now holds it, after a change made here.
    void replace_peer(int row, const WgPeer &peer);
    void remove_peer_row(int row);

    // A row's peer as shown (a name kept in its comment is its name) and as listed.
    const WgPeer &peer(int row) const { return rows.at(row).peer; }
    const WgPeer &listed(int row) const { return rows.at(row).listed; }
    // -1 when no row has it.
    int row_of_id(const QString &id) const;
    int row_of_key(const QString &public_key) const;

    QString display_text(int row, int column) const;
    // Whether the list's peers keep their names first in their comments.
    bool keeps_names_in_comments() const { return names_in_comments; }

private:
    struct Row {
        WgPeer peer;   // as shown
        WgPeer listed; // as the router listed it: handed on, to the form and to the router's edits
        QString found; // every text a search finds, lower case
    };
    Row make_row(const WgPeer &listed) const;

    QVector<Row> rows;
    bool names_in_comments = false; // the list's peers keep their names first in their comments
};

// A table's order and filter by its model's roles alone: rows sort by the
// sort role (texts as the user's language orders them, without regard to
// case; anything else as a whole number), and a filter text keeps the rows whose filter
// role holds it or whose prefix role starts with it.
class PeerFilterModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    PeerFilterModel(QAbstractItemModel *source, int sort_role, int filter_role, int prefix_role,
                    QObject *parent = nullptr);

    void set_filter_text(const QString &text);

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex &source_parent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    QCollator collator;
    int prefix_role;
    QString needle; // lower case
};

// The table of peers; while it has no rows it says why, in its middle
// (an interface without peers). The keys move between rows (Home and End to
// the first and last) and only select; a row is chosen by Enter on the
// current row or by a plain click on it.
class PeerTableView : public QTableView {
    Q_OBJECT

public:
    explicit PeerTableView(QWidget *parent = nullptr);

    void set_placeholder(const QString &text);
    QString placeholder() const { return placeholder_text; }

signals:
    void row_chosen(const QModelIndex &index);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString placeholder_text;
    QPersistentModelIndex pressed; // a plain left press's cell: its row is chosen when released on it
};
