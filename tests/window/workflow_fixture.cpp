/*
 * Drives the window and the router simulator for the workflow tests, the way a user would. The
 * fixture starts the simulator, optionally loads the demo content, and then connects through the
 * window's router link, picks interface and peer entries, and types into the connection fields.
 * The free functions read the window back through parts(): its connection fields, combo entries,
 * the peer table in router order, the selected peer, and the QR image decoded to text. Others read
 * the simulator's received commands and stored peers, the settings store, files and system error
 * texts.
 */
#include "workflow_fixture.h"

#include "qr_decode.h"
#include "routeros_client.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <stdexcept>

// sim_options is declared before sim, so it is copied from `options` before `options` is moved
// into the simulator.
WorkflowFixture::WorkflowFixture(Content content, RouterSim::Options options)
    : sim_options(options), sim(std::move(options))
{
    // A constructor cannot use QVERIFY, so a simulator that fails to start aborts the test by
    // throwing.
    if (!sim.start())
        throw std::runtime_error("router simulator: " + sim.error().toStdString());
    if (content == Content::Demo)
        sim.load_demo();
}

void WorkflowFixture::connect()
{
    StoredConnection router;
    router.host = QStringLiteral("127.0.0.1");
    router.port = sim.port();
    // TLS is on for every transport except Plain.
    router.tls = sim_options.transport != RouterSim::Transport::Plain;
    router.user = sim_options.user;
    router.password = sim_options.password;
    router.ssl_verify = false;
    parts(w).router_link->open(QString(), router);
}

void WorkflowFixture::connect_and_refresh()
{
    connect();
    // The refresh slot is called directly rather than through a button.
    w.on_refresh_all();
}

void WorkflowFixture::choose_iface(int index)
{
    parts(w).iface_combo->setCurrentIndex(index);
}

void WorkflowFixture::choose_peer(int index)
{
    PeerTableModel *peers = parts(w).peer_model;
    // Any index outside the rows, including -1 and rowCount(), clicks the new-peer button instead
    // of selecting a row.
    if (index < 0 || index >= peers->rowCount()) {
        parts(w).new_peer_btn->click(); // as a user may: nothing while it is disabled
        return;
    }
    // The row made current, then chosen with Enter.
    const QModelIndex shown = parts(w).peer_filter->mapFromSource(peers->index(index, 0));
    parts(w).peer_table->selectionModel()->setCurrentIndex(
        shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Enter is what makes the current row the chosen peer, so the window's own handler runs.
    QTest::keyClick(parts(w).peer_table, Qt::Key_Return);
}

QList<QStringList> WorkflowFixture::commands() const
{
    QList<QStringList> out;
    // Each command is copied by value, so stripping the ".tag=" words leaves the simulator's
    // record unchanged. For example, {"/ip/address/print", ".tag=3"} becomes
    // {"/ip/address/print"}.
    for (QStringList words : sim.received()) {
        words.erase(std::remove_if(words.begin(), words.end(),
                                   [](const QString &word) {
                                       return word.startsWith(QLatin1String(".tag="));
                                   }),
                    words.end());
        out.append(words);
    }
    return out;
}

void WorkflowFixture::fill_connection_fields(const std::optional<QString> &password)
{
    parts(w).host_input->setText(QStringLiteral("127.0.0.1"));
    parts(w).port_input->setValue(sim.port());
    parts(w).user_input->setText(sim_options.user);
    // With no value given, the simulator's password is typed; a given empty string is typed as it
    // is.
    parts(w).pass_input->setText(password.value_or(sim_options.password));
}

StoredConnection WorkflowFixture::sim_router() const
{
    // TLS and password keep StoredConnection's defaults.
    StoredConnection router;
    router.host = QStringLiteral("127.0.0.1");
    router.port = sim.port();
    router.user = sim_options.user;
    return router;
}

QString shown_qr_text(const MainWindow &w)
{
    const QPixmap pixmap = parts(w).qr_label->pixmap(Qt::ReturnByValue);
    // A null pixmap (0x0) or any image other than 360x360 counts as no readable symbol.
    if (pixmap.size() != QSize(360, 360))
        return QString();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Written out as PNG because decode_qr_png reads PNG bytes.
    if (!pixmap.save(&buffer, "PNG"))
        return QString();
    return decode_qr_png(png);
}

bool ConnectionFields::operator==(const ConnectionFields &other) const
{
    // Every one of the six fields must be equal.
    return host == other.host && port == other.port && tls == other.tls && user == other.user
           && remember == other.remember && password == other.password;
}

char *toString(const ConnectionFields &fields)
{
    const auto yes_no = [](bool on) { return on ? QStringLiteral("yes") : QStringLiteral("no"); };
    const QString text =
        QStringLiteral("host \"%1\", port %2, TLS %3, user \"%4\", remember %5, password \"%6\"")
            .arg(fields.host, QString::number(fields.port), yes_no(fields.tls), fields.user,
                 yes_no(fields.remember), fields.password);
    // QTest frees the returned buffer with delete[], so it must come from qstrdup.
    return qstrdup(text.toUtf8().constData());
}

ConnectionFields shown_fields(const MainWindow &w)
{
    // The values are listed in the order of ConnectionFields' members, which the brace
    // initialisation relies on.
    return {parts(w).host_input->text(), parts(w).port_input->value(),         parts(w).tls_check->isChecked(),
            parts(w).user_input->text(), parts(w).remember_check->isChecked(), parts(w).pass_input->text()};
}

QStringList entries(const QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

QStringList peer_entries(const MainWindow &w)
{
    const PeerTableModel *peers = parts(w).peer_model;
    // With no peers, the result is the table's placeholder note alone, or an empty list when there
    // is no note.
    if (peers->rowCount() == 0) {
        const QString note = parts(w).peer_table->placeholder();
        return note.isEmpty() ? QStringList() : QStringList{note};
    }
    QStringList out;
    for (int row = 0; row < peers->rowCount(); ++row) {
        QStringList cells;
        // Each peer becomes its name, comment, address and key, as the model displays them, joined
        // by " | ".
        for (int column : {PeerTableModel::Name, PeerTableModel::Comment, PeerTableModel::Address, PeerTableModel::Key})
            cells << peers->display_text(row, column);
        out << cells.join(QStringLiteral(" | "));
    }
    // The closing entry is added only when there is at least one peer.
    return out << QStringLiteral("<Създай нов peer>");
}

int chosen_peer_entry(const MainWindow &w)
{
    const QModelIndexList selected = parts(w).peer_table->selectionModel()->selectedRows();
    // Only the first selected row is used, mapped back through the filter to its router-order row.
    return selected.isEmpty() ? -1 : parts(w).peer_filter->mapToSource(selected.first()).row();
}

QList<SeenBox> give_up_unkept(WorkflowFixture &f)
{
    const ClientOutput *output = parts(f.w).client_output;
    // With nothing unkept, no answer is queued and no box is expected.
    if (!output->unkept())
        return {};
    // The answer is queued before the test's next step opens the question, so the answerer can
    // reply to it.
    f.boxes.push(QMessageBox::Discard);
    return {box::unkept_client(output->unkept_client())};
}

QList<RouterRecord> peers_with_key(const RouterSim &sim, const QString &pub)
{
    QList<RouterRecord> found;
    // Several peers can share a key, so every match is collected.
    for (const RouterRecord &peer : sim.items(demo::peers))
        if (peer.value(QStringLiteral("public-key")) == pub)
            found << peer;
    return found;
}

QSettings stored()
{
    // Uses the same organisation and application names as the window's store.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("KESTOVA"),
                     QStringLiteral("Peerloom"));
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, which looks the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString system_error(int error)
{
    // Takes strerror's text in the local 8-bit encoding.
    return QString::fromLocal8Bit(std::strerror(error));
}
