#include "main_window.h"

#include "connection_bar.h"
#include "client_output.h"
#include "entry_labels.h"
#include "failure_words.h"
#include "interface_details.h"
#include "peer_form.h"
#include "router_link.h"
#include "router_view.h"
#include "router_work.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSignalBlocker>

#include <optional>

namespace {

// A read that failed is told as such, never as a router with nothing on it.
void report_failed_read(QWidget *parent, const QString &text)
{
    QMessageBox::critical(parent, MainWindow::tr("Грешка"), text);
}

void report_failed_interfaces(QWidget *parent, const RouterRead<QList<WgInterface>> &interfaces)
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
    if (!_may_drop_client())
        return;
    const ApiPool::Action action(router_link->pool());
    if (!router_link->api()) {
        _show_interfaces({});
        return;
    }
    _show_interfaces(router_link->work().run(tr("Четене на WireGuard интерфейсите..."),
                                             [&] { return browse_interfaces(*router_link->api()); }));
}

// The list of interfaces starts again from `interfaces`, the first one chosen.
void MainWindow::_show_interfaces(const RouterRead<QList<WgInterface>> &interfaces)
{
    router_link->new_peer_list(); // the connection may be another one
    // Blocked for the whole rebuild: the one run of on_iface_changed is the
    // direct call below, and a change made meanwhile is never replayed.
    const QSignalBlocker blocker(connection_bar);
    connection_bar->clear_interfaces();
    interface_details->clear_interface();
    router_link->clear_interface();
    _clear_peers_ui();
    if (!router_link->api())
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
    connection_bar->show_interfaces(interfaces.value, 0);
    on_iface_changed(0);
}

void MainWindow::on_refresh()
{
    const ApiPool::Action action(router_link->pool());
    if (!router_link->api()) {
        on_refresh_all();
        return;
    }
    const RouterRead<QList<WgInterface>> interfaces = router_link->work().run(
        tr("Четене на WireGuard интерфейсите..."), [&] { return browse_interfaces(*router_link->api()); });
    if (!interfaces.ok) {
        // What the window shows stays: it is the last the router told.
        report_failed_interfaces(this, interfaces);
        return;
    }
    const std::optional<WgInterface> chosen = connection_bar->chosen_interface();
    const QString chosen_id = chosen ? chosen->id : QString();
    int kept = -1;
    for (int i = 0; i < interfaces.value.size() && !chosen_id.isEmpty(); ++i)
        if (interfaces.value.at(i).id == chosen_id)
            kept = i;
    if (kept < 0) {
        if (_may_drop_client())
            _show_interfaces(interfaces);
        return;
    }

    connection_bar->show_interfaces(interfaces.value, kept);
    // A note tells what changed, never again what the window already said.
    const bool had_key = !router_link->server_pub().isEmpty();
    if (!_show_iface_details(interfaces.value.at(kept)) && had_key)
        tell_no_server_key(this);
    _read_iface_address(router_link->interface_name(),
                        router_link->interface_address().isEmpty() && interface_details->says_no_address());

    const RouterRead<QList<WgPeer>> peers = router_link->work().run(
        tr("Четене на peers..."),
        [&] { return browse_peers(*router_link->api(), router_link->interface_name()); });
    if (!peers.ok) {
        report_failed_read(this, tr("Неуспешно четене на peers: %1").arg(shown_failure(peers)));
        return;
    }
    router_link->new_peer_list(); // a status read sent before this one is older
    peer_list->merge_peers(peers.value);
    // A peer gone from the router is no longer loaded: the form is a new
    // peer's, with the name and private key typed so far. Nothing asks: no
    // peer on the router holds the key of a client made for it any more.
    if (is_listed(peer_form->loaded_peer()) && !peer_list->peer_with_id(peer_form->loaded_peer().id)) {
        _load_peer(std::nullopt);
        _sync_table_selection();
    }
}

void MainWindow::_clear_peers_ui()
{
    peer_form->clear();
    client_output->clear();
    peer_form->set_generate_enabled(false);
    router_link->set_interface_address(QString());
    _sync_table_selection();
}

void MainWindow::on_iface_changed(int idx)
{
    if (!_may_drop_client()) {
        connection_bar->show_chosen(router_link->interface_name());
        return;
    }
    const ApiPool::Action action(router_link->pool());
    client_output->clear();
    const std::optional<WgInterface> iface = connection_bar->interface_at(idx);
    if (!iface) {
        _clear_peers_ui();
        return;
    }
    const bool has_key = _show_iface_details(*iface);
    populate_peers_for_iface(router_link->interface_name());
    peer_form->set_generate_enabled(true);
    if (!has_key)
        tell_no_server_key(this);
}

// The interface's name, key and port, in the state and the details; whether
// it has a public key.
bool MainWindow::_show_iface_details(const WgInterface &iface)
{
    router_link->choose_interface(iface);
    interface_details->show_interface(router_link->interface_name(), router_link->server_pub(),
                                      router_link->server_port());
    return !router_link->server_pub().isEmpty();
}

void MainWindow::populate_peers_for_iface(const QString &iface_name)
{
    peer_form->load(std::nullopt);
    // A fill starts the table again: nothing selected, nothing loaded, and a
    // status read of the list before it is dropped.
    router_link->new_peer_list();
    peer_list->clear();
    peer_form->set_generate_enabled(false);
    router_link->set_interface_address(QString());
    if (!router_link->api() || iface_name.isEmpty())
        return;

    _read_iface_address(iface_name, false);

    // A list that could not be read stays empty and disabled.
    const RouterRead<QList<WgPeer>> peers = router_link->work().run(
        tr("Четене на peers..."), [&] { return browse_peers(*router_link->api(), iface_name); });
    if (!peers.ok) {
        report_failed_read(this, tr("Неуспешно четене на peers: %1").arg(shown_failure(peers)));
    } else {
        peer_list->set_peers(peers.value);
    }
    peer_form->set_generate_enabled(true);
}

// The interface's address into the connection's state and the details; the
// note about a missing address unless the window `said_missing` already.
void MainWindow::_read_iface_address(const QString &iface_name, bool said_missing)
{
    router_link->set_interface_address(QString());
    const RouterRead<std::optional<QString>> address =
        router_link->work().run(tr("Четене на адреса на интерфейса..."),
                                [&] { return browse_interface_address(*router_link->api(), iface_name); });
    if (!address.ok) {
        interface_details->clear_address();
        report_failed_read(
            this, tr("Неуспешно четене на адреса на интерфейса: %1").arg(shown_failure(address)));
    } else if (address.value) {
        router_link->set_interface_address(*address.value);
        interface_details->show_address(address.value);
    } else {
        interface_details->show_address(std::nullopt);
        if (!said_missing)
            QMessageBox::information(
                this, tr("Бележка"),
                tr("Не беше намерен IP адрес, асоцииран с WireGuard интерфейса. Ще "
                   "генерирам ключове, но няма да мога да предложа клиентски IP."));
    }
}

bool MainWindow::on_peer_selected(const std::optional<WgPeer> &peer)
{
    const WgPeer &loaded = peer_form->loaded_peer();
    // The row of the client just made, chosen again: nothing to load anew.
    if (peer && peer->id == loaded.id && client_output->unkept_client_has_key(loaded.public_key))
        return true;
    if (!_may_drop_client()) {
        peer_list->select_peer(loaded.id);
        return false;
    }
    _load_peer(peer);
    return true;
}

void MainWindow::_load_peer(const std::optional<WgPeer> &peer)
{
    client_output->clear();
    peer_form->load(peer, peer_list->names_in_comments());
}
