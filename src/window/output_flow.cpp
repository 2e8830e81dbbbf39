#include "client_output.h"
#include "configuration.h"
#include "main_window.h"
#include "client_output.h"
#include "connection_bar.h"
#include "peer_form.h"
#include "router_link.h"
#include "router_work.h"

#include <QLineEdit>
#include <QMessageBox>

#include <exception>

QString MainWindow::client_endpoint()
{
    // Asked on every call: the router's public address can change at any time.
    const QString host = connection_bar->typed().host;
    return router_link->work().run(tr("Четене на публичния адрес на рутера..."), [&, port = router_link->server_port()] {
        return ::client_endpoint(router_link->api().get(), host, port).text;
    });
}

void MainWindow::_refresh_conf_and_qr(const QString &private_b64, const QString &address_cidr,
                                      const QString &endpoint)
{
    try {
        const QString key = (private_b64.isEmpty() ? peer_form->private_key() : private_b64).trimmed();
        if (key.isEmpty()) {
            QMessageBox::warning(this, tr("Липсва PrivateKey"),
                                 tr("Няма PrivateKey за клиента. Генерирай ключове или "
                                    "въведи PrivateKey в полето."));
            return;
        }
        client_output->show_conf(client_configuration(key, address_cidr, router_link->server_pub(),
                                                      endpoint.isEmpty() ? client_endpoint() : endpoint,
                                                      peer_form->conf_options()));
        _bring_output_into_view();
    } catch (const std::exception &e) {
        QMessageBox::critical(this, tr("Грешка"),
                              tr("Неуспешно обновяване на конфигурация/QR: %1")
                                  .arg(QString::fromUtf8(e.what())));
    }
}
