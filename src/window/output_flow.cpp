#include "output_flow.h"

#include "client_config.h"
#include "configuration.h"
#include "failure_words.h"
#include "file_name.h"
#include "main_window.h"
#include "peer_form.h"
#include "private_file.h"
#include "connection_bar.h"
#include "router_link.h"
#include "router_work.h"

#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTimer>

#include <exception>
#include <stdexcept>

namespace {

// The folder of the last successful save, in the settings store.
const QString LAST_SAVE_DIR = QStringLiteral("last_save_dir");

// Puts `text` on the clipboard marked as a secret, which clipboard managers
// keep out of their history.
void set_secret_clipboard_text(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QApplication::clipboard()->setMimeData(data);
}

} // namespace

QString save_start_folder(const QString &remembered, const QString &documents,
                          const QString &home)
{
    for (const QString &folder : {remembered, documents}) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return home;
}

QString MainWindow::client_endpoint()
{
    // Asked on every call: the router's public address can change at any time.
    const QString host = connection_bar->typed().host;
    return router_link->work().run(tr("Четене на публичния адрес на рутера..."), [&, port = router_link->server_port()] {
        return ::client_endpoint(router_link->api().get(), host, port).text;
    });
}

void MainWindow::show_conf_and_qr(const QString &conf)
{
    conf_withheld.clear();
    conf_text->setPlainText(conf);
    _show_qr(conf);
}

// The code of `conf`, or in its place why there is none; throws when it cannot be made.
void MainWindow::_show_qr(const QString &conf)
{
    qr_redraw_timer->stop();
    // Never an image of another text.
    qr_label->clear();
    if (conf.trimmed().isEmpty())
        return;
    const QString withheld = _why_not_offered(conf);
    if (!withheld.isEmpty()) {
        qr_label->setText(withheld);
        return;
    }
    try {
        QPixmap pixmap;
        if (!pixmap.loadFromData(qr_png_bytes(conf), "PNG"))
            throw std::runtime_error(
                tr("Изображението на QR кода не може да бъде заредено.").toStdString());
        qr_label->setPixmap(pixmap.scaled(qr_label->width(), qr_label->height(),
                                          Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } catch (const std::exception &e) {
        qr_label->setText(tr("Няма QR код: %1").arg(QString::fromUtf8(e.what())));
        throw;
    }
}

// After the user's edits: the failure is in the label, there is no one else to tell.
void MainWindow::_redraw_qr()
{
    try {
        _show_qr(conf_text->toPlainText());
    } catch (const std::exception &) {
    }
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
        show_conf_and_qr(client_configuration(key, address_cidr, router_link->server_pub(),
                                              endpoint.isEmpty() ? client_endpoint() : endpoint,
                                              peer_form->conf_options()));
    } catch (const std::exception &e) {
        QMessageBox::critical(this, tr("Грешка"),
                              tr("Неуспешно обновяване на конфигурация/QR: %1")
                                  .arg(QString::fromUtf8(e.what())));
    }
}

void MainWindow::on_copy_conf()
{
    const QString text = conf_text->toPlainText();
    if (text.isEmpty())
        return;
    if (!clipboard_clear_timer) {
        clipboard_clear_timer = new QTimer(this);
        clipboard_clear_timer->setSingleShot(true);
        connect(clipboard_clear_timer, &QTimer::timeout, this, &MainWindow::_clear_copied_conf);
    }
    // An earlier copy's count must not end while this copy's box is open.
    clipboard_clear_timer->stop();
    // The configuration holds the client's private key.
    set_secret_clipboard_text(text);
    copied_conf = text;
    QMessageBox::information(this, tr("Готово"), tr("Конфигурацията е копирана в клипборда."));
    // Counted from the box's closing, when the user turns to paste.
    clipboard_clear_timer->start(clipboard_clear_ms);
}

void MainWindow::_clear_copied_conf()
{
    if (copied_conf.isEmpty())
        return;
    // Whatever was copied since is someone else's.
    QClipboard *clipboard = QApplication::clipboard();
    if (clipboard->text() == copied_conf)
        clipboard->clear();
    copied_conf.clear();
}

void MainWindow::on_save_conf()
{
    const QString text = conf_text->toPlainText();
    if (text.isEmpty())
        return;
    const QString folder = save_start_folder(
        settings.value(LAST_SAVE_DIR).toString(),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QDir::homePath());
    // The peer name comes from the router: made a plain name, it stays in `folder`.
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Запази WireGuard конфигурация"),
        QDir(folder).filePath(conf_file_name(peer_form->name())),
        tr("WireGuard (*.conf);;Всички файлове (*)"));
    if (path.isEmpty())
        return;
    const PrivateFileFailure failure = save_private_file(path, text.toUtf8());
    if (failure.cause == PrivateFileCause::None) {
        settings.setValue(LAST_SAVE_DIR, QFileInfo(path).absolutePath());
        QMessageBox::information(this, tr("Готово"), tr("Записано: %1").arg(path));
    } else
        QMessageBox::critical(this, tr("Грешка"), tr("Неуспешно записване: %1").arg(shown_file_failure(path, failure)));
}
