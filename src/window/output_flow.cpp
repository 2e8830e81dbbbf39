#include "client_output.h"
#include "configuration.h"
#include "main_window.h"
#include "router_work.h"

#include <QLineEdit>
#include <QMessageBox>

#include <exception>

// The DNS and AllowedIPs fields, trimmed: a blank DNS field gives no DNS
// line, a blank AllowedIPs field the full-tunnel default.
ConfigOptions MainWindow::_conf_options() const
{
    ConfigOptions options;
    options.dns = dns_input->text().trimmed();
    options.allowed_ips = allowed_ips_input->text().trimmed();
    return options;
}

QString MainWindow::client_endpoint()
{
    // Asked on every call: the router's public address can change at any time.
    const QString host = host_input->text().trimmed();
    return router_work->run(tr("Четене на публичния адрес на рутера..."),
                            [&, port = server_port] { return ::client_endpoint(api.get(), host, port).text; });
}

void MainWindow::_refresh_conf_and_qr(const QString &private_b64, const QString &address_cidr,
                                      const QString &endpoint)
{
    try {
        const QString key = (private_b64.isEmpty() ? private_key_input->text() : private_b64).trimmed();
        if (key.isEmpty()) {
            QMessageBox::warning(this, tr("Липсва PrivateKey"),
                                 tr("Няма PrivateKey за клиента. Генерирай ключове или "
                                    "въведи PrivateKey в полето."));
            return;
        }
        client_output->show_conf(client_configuration(key, address_cidr, server_pub,
                                                      endpoint.isEmpty() ? client_endpoint() : endpoint, _conf_options()));
    } catch (const std::exception &e) {
        QMessageBox::critical(this, tr("Грешка"),
                              tr("Неуспешно обновяване на конфигурация/QR: %1")
                                  .arg(QString::fromUtf8(e.what())));
    }
}
