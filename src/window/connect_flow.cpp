#include "main_window.h"

#include "connection_errors.h"
#include "credential_store.h"
#include "stored_settings.h"
#include "trust.h"
#include "error_dialog.h"
#include "routeros_client.h"
#include "router_work.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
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
        refresh_btn->setEnabled(true);
        // Stays disabled: another router needs a new start of the program.
        connect_btn->setText(tr("Свързан"));
        on_refresh_all();
        if (!remember_check->isChecked())
            pass_input->clear();
        // Said once: the settings are saved only by the one connection a start makes.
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
        const ErrorClassification failure = format_exception_message(QString::fromUtf8(e.what()));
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

void MainWindow::load_settings()
{
    const StoredConnection stored = read_stored_connection(settings);
    host_input->setText(stored.host);
    port_input->setValue(stored.port); // clamped to the spin box's range
    tls_check->setChecked(stored.tls); // on: runs on_tls_toggled, so 8728 becomes 8729
    user_input->setText(stored.user);
    remember_check->setChecked(stored.remember);
    const QString stand_in = read_clear_text_password(settings);
    pass_input->setText(stand_in);
    if (!stored.remember)
        return;
    // The window shows before the store answers. Its password replaces the
    // stand-in unless the user has typed another or connected meanwhile.
    CredentialStore().read_later(this, [this, stand_in](const CredentialRead &kept) {
        if (kept.password && !api && pass_input->text() == stand_in)
            pass_input->setText(*kept.password);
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
    return write_stored_connection(settings, CredentialStore(), connection);
}
