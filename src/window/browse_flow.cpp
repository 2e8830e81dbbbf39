#include "main_window.h"

#include "entry_labels.h"
#include "failure_words.h"
#include "peer_attributes.h"
#include "peer_fields.h"
#include "router_view.h"
#include "router_work.h"
#include "save_peer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <optional>

namespace {

// The record an entry carries; none for an entry without one or no entry.
std::optional<RouterRecord> record_at(const QComboBox *combo, int idx)
{
    const QVariant data = combo->itemData(idx);
    if (data.userType() != qMetaTypeId<RouterRecord>())
        return std::nullopt;
    return data.value<RouterRecord>();
}

// A list as the router prints it ("10.8.0.5/24,fd00:8::5/64"), ", " between its entries.
QString spaced_list(const QString &text)
{
    QStringList entries;
    for (const QString &entry : text.split(QLatin1Char(',')))
        if (!entry.trimmed().isEmpty())
            entries.append(entry.trimmed());
    return entries.join(QStringLiteral(", "));
}

QString or_missing(const QString &text)
{
    return text.isEmpty() ? MainWindow::tr("<липсва>") : text;
}

// What the address's detail says of an interface without one.
QString no_address_text()
{
    return MainWindow::tr("<не е намерен адрес>");
}

// A read that failed is told as such, never as a router with nothing on it.
void report_failed_read(QWidget *parent, const QString &text)
{
    QMessageBox::critical(parent, MainWindow::tr("Грешка"), text);
}

void report_failed_interfaces(QWidget *parent, const RouterRead<QList<RouterRecord>> &interfaces)
{
    report_failed_read(parent, MainWindow::tr("Неуспешно четене на WireGuard интерфейсите: %1")
                                   .arg(shown_failure(interfaces)));
}

void tell_no_server_key(QWidget *parent)
{
    QMessageBox::information(parent, MainWindow::tr("Бележка"),
                             MainWindow::tr("Публичният ключ на избрания WG интерфейс не бе прочетен. "
                                            "Конфигурацията ще се генерира, но без PublicKey (server)."));
}

} // namespace

void MainWindow::on_refresh_all()
{
    const ApiPool::Action action(api_pool.get());
    if (!api) {
        _show_interfaces({});
        return;
    }
    _show_interfaces(router_work->run(tr("Четене на WireGuard интерфейсите..."),
                                      [&] { return browse_interfaces(*api); }));
}

// The list of interfaces starts again from `interfaces`, the first one chosen.
void MainWindow::_show_interfaces(const RouterRead<QList<RouterRecord>> &interfaces)
{
    ++peers_generation; // the connection may be another one
    // Blocked for the whole rebuild: the one run of on_iface_changed is the
    // direct call below, and a change made meanwhile is never replayed.
    const QSignalBlocker blocker(iface_combo);
    iface_combo->clear();
    iface_combo->setEnabled(false);
    iface_name_lbl->clear();
    iface_pub_lbl->clear();
    iface_port_lbl->clear();
    interface_name.clear();
    server_pub.clear();
    server_port = QStringLiteral("51820");
    _clear_peers_ui();
    if (!api)
        return;

    if (!interfaces.ok) {
        report_failed_interfaces(this, interfaces);
        return;
    }
    if (interfaces.value.isEmpty()) {
        QMessageBox::information(this, tr("Няма WG интерфейси"),
                                 tr("На рутера не бяха открити WireGuard интерфейси."));
        return;
    }
    iface_combo->setEnabled(true);
    for (const RouterRecord &iface : interfaces.value)
        iface_combo->addItem(iface_entry_label(iface), QVariant::fromValue(iface));
    iface_combo->setCurrentIndex(0);
    on_iface_changed(0);
}

void MainWindow::on_refresh()
{
    const ApiPool::Action action(api_pool.get());
    if (!api) {
        on_refresh_all();
        return;
    }
    const RouterRead<QList<RouterRecord>> interfaces = router_work->run(
        tr("Четене на WireGuard интерфейсите..."), [&] { return browse_interfaces(*api); });
    if (!interfaces.ok) {
        // What the window shows stays: it is the last the router told.
        report_failed_interfaces(this, interfaces);
        return;
    }
    const std::optional<RouterRecord> chosen = record_at(iface_combo, iface_combo->currentIndex());
    const QString chosen_id = chosen ? chosen->value(peer_attr::id) : QString();
    int kept = -1;
    for (int i = 0; i < interfaces.value.size() && !chosen_id.isEmpty(); ++i)
        if (interfaces.value.at(i).value(peer_attr::id) == chosen_id)
            kept = i;
    if (kept < 0) {
        _show_interfaces(interfaces);
        return;
    }

    {
        const QSignalBlocker blocker(iface_combo);
        iface_combo->clear();
        for (const RouterRecord &iface : interfaces.value)
            iface_combo->addItem(iface_entry_label(iface), QVariant::fromValue(iface));
        iface_combo->setCurrentIndex(kept);
    }
    // A note tells what changed, never again what the window already said.
    const bool had_key = !server_pub.isEmpty();
    if (!_show_iface_details(interfaces.value.at(kept)) && had_key)
        tell_no_server_key(this);
    _read_iface_address(interface_name, iface_addr.isEmpty() && iface_addr_lbl->text() == no_address_text());

    const RouterRead<QList<RouterRecord>> peers = router_work->run(
        tr("Четене на peers..."), [&] { return browse_peers(*api, interface_name); });
    if (!peers.ok) {
        report_failed_read(this, tr("Неуспешно четене на peers: %1").arg(shown_failure(peers)));
        return;
    }
    ++peers_generation; // a status read sent before this one is older
    peer_list->merge_peers(peers.value);
    // A peer gone from the router is no longer loaded: the form is a new
    // peer's, with the name and private key typed so far.
    if (!current_peer.isEmpty() && !peer_list->peer_with_id(peer_id(current_peer))) {
        on_peer_selected(std::nullopt);
        _sync_table_selection();
    }
}

void MainWindow::_clear_peers_ui()
{
    peer_name->clear();
    peer_comment->clear();
    peer_allowed->clear();
    peer_pub->clear();
    _show_client_on_router({});
    qr_label->clear();
    conf_text->clear();
    _enable_conf_actions(false);
    gen_btn->setEnabled(false);
    update_btn->setEnabled(false);
    new_keys_btn->setEnabled(false);
    current_peer.clear();
    iface_addr.clear();
    _sync_table_selection();
}

void MainWindow::on_iface_changed(int idx)
{
    const ApiPool::Action action(api_pool.get());
    qr_label->clear();
    conf_text->clear();
    _enable_conf_actions(false);
    const std::optional<RouterRecord> iface = record_at(iface_combo, idx);
    if (!iface) {
        _clear_peers_ui();
        return;
    }
    const bool has_key = _show_iface_details(*iface);
    populate_peers_for_iface(interface_name);
    gen_btn->setEnabled(true);
    if (!has_key)
        tell_no_server_key(this);
}

// The interface's name, key and port, in the state and the details; whether
// it has a public key.
bool MainWindow::_show_iface_details(const RouterRecord &iface)
{
    interface_name = iface.value(QStringLiteral("name"));
    server_pub = record_public_key(iface);
    server_port = record_listen_port(iface);
    iface_name_lbl->setText(or_missing(interface_name));
    iface_pub_lbl->setText(or_missing(server_pub));
    iface_port_lbl->setText(server_port);
    return !server_pub.isEmpty();
}

void MainWindow::populate_peers_for_iface(const QString &iface_name)
{
    peer_comment->clear();
    peer_allowed->clear();
    peer_pub->clear();
    _show_client_on_router({});
    // A fill starts the table again: nothing selected, nothing loaded, and a
    // status read of the list before it is dropped.
    ++peers_generation;
    peer_list->clear();
    gen_btn->setEnabled(false);
    update_btn->setEnabled(false);
    new_keys_btn->setEnabled(false);
    current_peer.clear();
    iface_addr.clear();
    if (!api || iface_name.isEmpty())
        return;

    _read_iface_address(iface_name, false);

    // A list that could not be read stays empty and disabled.
    const RouterRead<QList<RouterRecord>> peers = router_work->run(
        tr("Четене на peers..."), [&] { return browse_peers(*api, iface_name); });
    if (!peers.ok) {
        report_failed_read(this, tr("Неуспешно четене на peers: %1").arg(shown_failure(peers)));
    } else {
        peer_list->set_peers(peers.value);
    }
    gen_btn->setEnabled(true);
}

// The interface's address into iface_addr and its label; the note about a
// missing address unless the window `said_missing` already.
void MainWindow::_read_iface_address(const QString &iface_name, bool said_missing)
{
    iface_addr.clear();
    const RouterRead<std::optional<QString>> address =
        router_work->run(tr("Четене на адреса на интерфейса..."),
                         [&] { return browse_interface_address(*api, iface_name); });
    if (!address.ok) {
        iface_addr_lbl->clear();
        report_failed_read(
            this, tr("Неуспешно четене на адреса на интерфейса: %1").arg(shown_failure(address)));
    } else if (address.value) {
        iface_addr = *address.value;
        iface_addr_lbl->setText(iface_addr);
    } else {
        iface_addr_lbl->setText(no_address_text());
        if (!said_missing)
            QMessageBox::information(
                this, tr("Бележка"),
                tr("Не беше намерен IP адрес, асоцииран с WireGuard интерфейса. Ще "
                   "генерирам ключове, но няма да мога да предложа клиентски IP."));
    }
}

void MainWindow::on_peer_selected(const std::optional<RouterRecord> &peer)
{
    qr_label->clear();
    conf_text->clear();
    _enable_conf_actions(false);
    if (!peer) {
        // A new peer: the name and private key typed so far stay for it.
        current_peer.clear();
        peer_comment->clear();
        peer_allowed->clear();
        peer_pub->clear();
        _show_client_on_router({});
        update_btn->setEnabled(false);
        new_keys_btn->setEnabled(false);
        return;
    }
    // Only the peer's own private key stays beside it: a save never gives it another's.
    if (!is_private_key_of(private_key_input->text(), *peer))
        private_key_input->clear();
    current_peer = *peer;
    const PeerFields fields = peer_fields(*peer, peer_list->names_in_comments());
    peer_name->setText(fields.name.value_or(QString()));
    peer_comment->setText(fields.comment.value_or(QString()));
    peer_allowed->setText(fields.address.value_or(QString()));
    peer_pub->setText(record_public_key(*peer));
    _show_client_on_router(*peer);
    update_btn->setEnabled(true);
    new_keys_btn->setEnabled(true);
}

// Routers since RouterOS 7.12 keep the client's address, DNS, endpoint and
// keepalive on its peer; older ones, and peers made without them, have none.
void MainWindow::_show_client_on_router(const RouterRecord &peer)
{
    const WgPeer held = wg_peer(peer);
    QStringList parts;
    if (!held.client_address.isEmpty())
        parts.append(spaced_list(held.client_address.text));
    if (!held.client_dns.isEmpty())
        parts.append(tr("DNS %1").arg(spaced_list(held.client_dns.text)));
    for (const QString &part : {optional_endpoint_text(held.client_endpoint), optional_duration_text(held.client_keepalive)})
        if (!part.isEmpty())
            parts.append(part);
    // The line is longer than the peer's column: it starts at the address, and
    // the pointer over it shows all of it.
    const QString line = parts.join(QStringLiteral(" · "));
    peer_client_lbl->setText(line);
    peer_client_lbl->setCursorPosition(0);
    peer_client_lbl->setToolTip(line);
}
