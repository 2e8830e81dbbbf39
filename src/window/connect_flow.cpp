#include "main_window.h"

#include "connection_errors.h"
#include "credential_store.h"
#include "stored_settings.h"
#include "trust.h"
#include "error_dialog.h"
#include "failure_words.h"
#include "peer_form.h"
#include "routeros_client.h"
#include "router_work.h"

#include <QCheckBox>
#include <QCompleter>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolTip>

#include <exception>

namespace {

const QString SSL_VERIFY = QStringLiteral("ssl_verify");

} // namespace

void MainWindow::on_tls_toggled(bool checked)
{
    const int port = port_input->value();
    if (checked && port == default_port_no_tls)
        port_input->setValue(default_port_tls);
    else if (!checked && port == default_port_tls)
        port_input->setValue(default_port_no_tls);
}

void MainWindow::on_connect()
{
    const QString host = host_input->text().trimmed();
    const QString user = user_input->text().trimmed();
    const QString password = pass_input->text();
    const int port = port_input->value();
    const bool tls = tls_check->isChecked();
    if (host.isEmpty() || user.isEmpty()) {
        QMessageBox::warning(this, tr("Липсват данни"),
                             tr("Моля, попълни хост и потребител."));
        connect_btn->setEnabled(true); // a retry that stops here frees the button it held
        return;
    }

    try {
        connect_btn->setText(tr("Свързване..."));
        connect_btn->setEnabled(false);
        const bool ssl_verify = settings.value(SSL_VERIFY, true).toBool();
        // A router certificate pinned with peerloom-cli's trust needs no other trust.
        const QString pin = tls ? certificate_pin(settings, host, quint16(port)) : QString();
        const RouterConnection connection = router_work->run(tr("Свързване с рутера..."), [&] {
            return connect_router(host, user, password, port, tls, ssl_verify, router_timeouts, pin);
        });
        api = connection.api;
        api_pool = connection.api_pool;
        const CredentialResult kept = save_settings();
        _offer_remembered_routers();
        refresh_btn->setEnabled(true);
        // Stays disabled until "Прекъсни" ends this connection.
        connect_btn->setText(tr("Свързан"));
        disconnect_btn->setEnabled(true);
        on_refresh_all();
        if (!remember_check->isChecked())
            pass_input->clear();
        if (remember_check->isChecked() && !kept.ok)
            QMessageBox::warning(
                this, tr("Паролата не е запомнена"),
                tr("Хранилището за пароли на системата не работи, затова паролата не е "
                   "запомнена: %1\nХостът, портът, потребителят и TLS са запомнени.")
                    .arg(kept.error));
        if (tls && !ssl_verify)
            QToolTip::showText(connect_btn->mapToGlobal(QPoint(0, 0)),
                               tr("TLS е включен, но проверката на сертификата е "
                                  "изключена (ssl_verify=False)."),
                               connect_btn);
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        const auto *router = dynamic_cast<const RouterError *>(&e);
        const ErrorClassification failure =
            router ? format_exception_message(shown_connection_failure(text, router->reason()), router->reason())
                   : format_exception_message(text, FailureReason{FailureCause::None, text, QString(), {}, {}});
        ErrorDialog dialog(this, failure.title, failure.user_text, failure.details);
        dialog.exec();
        const bool retry = dialog.result() == ErrorDialog::RETRY;
        if (retry)
            QTimer::singleShot(100, this, &MainWindow::on_connect);
        connect_btn->setText(tr("Свържи се"));
        // While the retry waits for its timer, a press would start a second
        // attempt inside it: the button stays disabled until the retry runs.
        connect_btn->setEnabled(!retry);
    }
}

void MainWindow::on_disconnect()
{
    // The connection closes on the thread that made it.
    router_work->finish([this] {
        api.reset();
        api_pool.reset();
    });
    connect_btn->setText(tr("Свържи се"));
    connect_btn->setEnabled(true);
    disconnect_btn->setEnabled(false);
    refresh_btn->setEnabled(false);
    // Nothing of that router stays: without a connection the refresh empties
    // the interfaces, their details and the peer fields, the peer list goes
    // with its interface, and so does the key of a client made for it.
    on_refresh_all();
    populate_peers_for_iface(QString());
    iface_addr_lbl->clear();
    peer_form->clear_private_key();
    peer_form->set_generate_enabled(true); // as at the start: a client can still be made locally
}

namespace {

// A remembered router as the host field's list shows it.
QString router_label(const StoredConnection &router)
{
    return (router.tls ? MainWindow::tr("%1 (порт %2, TLS, потребител %3)")
                       : MainWindow::tr("%1 (порт %2, потребител %3)"))
        .arg(router.host, QString::number(router.port), router.user);
}

} // namespace

void MainWindow::_offer_remembered_routers()
{
    remembered_routers = read_remembered_routers(settings);
    auto *model = static_cast<QStandardItemModel *>(host_completer->model());
    model->clear();
    for (int i = 0; i < remembered_routers.size(); ++i) {
        auto *item = new QStandardItem(router_label(remembered_routers.at(i)));
        item->setData(remembered_routers.at(i).host, remembered_host_role);
        item->setData(i, remembered_index_role);
        item->setEditable(false);
        model->appendRow(item);
    }
}

void MainWindow::on_router_chosen(const QModelIndex &index)
{
    bool known = false;
    const int row = index.data(remembered_index_role).toInt(&known);
    if (!known || row < 0 || row >= remembered_routers.size())
        return;
    const StoredConnection &router = remembered_routers.at(row);
    host_input->setText(router.host);
    tls_check->setChecked(router.tls); // before the port, which its toggle may move
    port_input->setValue(router.port);
    user_input->setText(router.user);
    remember_check->setChecked(router.remember);
    // Another router's password never stays for this one.
    pass_input->setText(read_stored_password(settings, router));
}

void MainWindow::load_settings()
{
    _offer_remembered_routers();
    const StoredConnection stored = read_stored_connection(settings);
    host_input->setText(stored.host);
    port_input->setValue(stored.port); // clamped to the spin box's range
    tls_check->setChecked(stored.tls); // on: runs on_tls_toggled, so 8728 becomes 8729
    user_input->setText(stored.user);
    remember_check->setChecked(stored.remember);
    const QString stand_in = read_clear_text_password(settings);
    pass_input->setText(stand_in);
    // The window shows before the store answers. Its password replaces the
    // stand-in unless the user has typed another, chosen another router or
    // connected meanwhile.
    const int shown_port = port_input->value();
    read_stored_password_later(settings, stored, this, [this, stand_in, stored, shown_port](const QString &kept) {
        if (!api && pass_input->text() == stand_in && host_input->text() == stored.host
            && port_input->value() == shown_port && user_input->text() == stored.user)
            pass_input->setText(kept);
    });
}

CredentialResult MainWindow::save_settings()
{
    StoredConnection connection;
    connection.host = host_input->text().trimmed();
    connection.port = port_input->value();
    connection.tls = tls_check->isChecked();
    connection.user = user_input->text().trimmed();
    connection.remember = remember_check->isChecked();
    connection.password = pass_input->text();
    return write_stored_connection(settings, connection);
}
