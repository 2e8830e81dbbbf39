#include "main_window.h"

#include "connection_bar.h"
#include "connection_errors.h"
#include "credential_store.h"
#include "interface_details.h"
#include "router_link.h"
#include "stored_settings.h"
#include "trust.h"
#include "error_dialog.h"
#include "failure_words.h"
#include "peer_form.h"
#include "routeros_client.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <exception>

namespace {

const QString SSL_VERIFY = QStringLiteral("ssl_verify");

} // namespace

void MainWindow::on_connect()
{
    StoredConnection typed = connection_bar->typed();
    if (typed.host.isEmpty() || typed.user.isEmpty()) {
        QMessageBox::warning(this, tr("Липсват данни"),
                             tr("Моля, попълни хост и потребител."));
        // A retry that stops here frees the button it held.
        connection_bar->show_state(ConnectionBar::State::Disconnected);
        return;
    }

    try {
        connection_bar->show_state(ConnectionBar::State::Connecting);
        const QSettings settings = program_settings();
        typed.ssl_verify = settings.value(SSL_VERIFY, true).toBool();
        // A router certificate pinned with peerloom-cli's trust needs no other trust.
        const QString pin = typed.tls ? certificate_pin(settings, typed.host, quint16(typed.port)) : QString();
        router_link->open(tr("Свързване с рутера..."), typed, pin);
        const CredentialResult kept = connection_bar->remember_typed();
        connection_bar->show_state(ConnectionBar::State::Connected);
        on_refresh_all();
        connection_bar->drop_unremembered_password();
        if (typed.remember && !kept.ok)
            QMessageBox::warning(
                this, tr("Паролата не е запомнена"),
                tr("Хранилището за пароли на системата не работи, затова паролата не е "
                   "запомнена: %1\nХостът, портът, потребителят и TLS са запомнени.")
                    .arg(kept.error));
        if (typed.tls && !typed.ssl_verify)
            connection_bar->show_note(tr("TLS е включен, но проверката на сертификата е "
                                         "изключена (ssl_verify=False)."));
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
        // While the retry waits for its timer, a press would start a second
        // attempt inside it: the button stays disabled until the retry runs.
        connection_bar->show_state(retry ? ConnectionBar::State::RetryWaiting
                                         : ConnectionBar::State::Disconnected);
    }
}

void MainWindow::on_disconnect()
{
    if (!_may_drop_client())
        return;
    // The connection closes on the thread that made it.
    router_link->close();
    connection_bar->show_state(ConnectionBar::State::Disconnected);
    // Nothing of that router stays: without a connection the refresh empties
    // the interfaces, their details and the peer fields, the peer list goes
    // with its interface, and so does the key of a client made for it.
    on_refresh_all();
    populate_peers_for_iface(QString());
    interface_details->clear_address();
    peer_form->clear_private_key();
    peer_form->set_generate_enabled(true); // as at the start: a client can still be made locally
}
