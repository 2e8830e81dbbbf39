#include "client_output.h"

#include "client_config.h"
#include "failure_words.h"
#include "file_name.h"
#include "private_file.h"
#include "stored_settings.h"

#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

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

// The folder the save dialog starts in: `remembered` (where the user last
// saved), else `documents`, each only when it is an existing folder; else `home`.
QString save_start_folder(const QString &remembered, const QString &documents, const QString &home)
{
    for (const QString &folder : {remembered, documents}) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return home;
}

} // namespace

ClientOutput::ClientOutput(QWidget *parent) : QWidget(parent)
{
    // The QR image keeps its size; the text takes the extra width, with the
    // copy and save buttons under it, in view wherever the text is.
    auto *bottom = new QHBoxLayout(this);
    bottom->setObjectName(QStringLiteral("bottom"));
    bottom->setContentsMargins(0, 0, 0, 0);
    qr_label = new QLabel;
    qr_label->setObjectName(QStringLiteral("qr_label"));
    qr_label->setFixedSize(360, 360);
    qr_label->setAlignment(Qt::AlignCenter);
    qr_label->setStyleSheet(QStringLiteral("border: 1px solid #ccc;"));
    qr_label->setWordWrap(true); // for the reason when there is no code to show
    qr_label->setAccessibleName(tr("QR код на конфигурацията"));
    qr_label->setAccessibleDescription(tr(
        "QR кодът съдържа .conf конфигурацията на клиента, за сканиране с приложението WireGuard."));
    bottom->addWidget(qr_label, 0);
    auto *text_column = new QVBoxLayout;
    text_column->setObjectName(QStringLiteral("conf_column"));
    bottom->addLayout(text_column, 1);
    conf_text = new QPlainTextEdit;
    conf_text->setObjectName(QStringLiteral("conf_text"));
    conf_text->setPlaceholderText(tr("Тук ще се появи .conf за клиента"));
    conf_text->setAccessibleName(tr("Конфигурация на клиента (.conf)"));
    // A tab typed into the configuration would break it; Tab moves on.
    conf_text->setTabChangesFocus(true);
    text_column->addWidget(conf_text, 1);

    auto *actions_layout = new QHBoxLayout;
    actions_layout->setObjectName(QStringLiteral("conf_actions_layout"));
    text_column->addLayout(actions_layout);
    copy_btn = new QPushButton(tr("&Копирай .conf"));
    copy_btn->setObjectName(QStringLiteral("copy_btn"));
    copy_btn->setEnabled(false);
    actions_layout->addWidget(copy_btn);
    connect(copy_btn, &QPushButton::clicked, this, &ClientOutput::copy);
    save_btn = new QPushButton(tr("&Запази .conf…"));
    save_btn->setObjectName(QStringLiteral("save_btn"));
    save_btn->setEnabled(false);
    actions_layout->addWidget(save_btn);
    connect(save_btn, &QPushButton::clicked, this, &ClientOutput::save);

    // The QR code follows the editor's text once typing pauses, so the two never disagree.
    qr_redraw_timer = new QTimer(this);
    qr_redraw_timer->setObjectName(QStringLiteral("qr_redraw_timer"));
    qr_redraw_timer->setSingleShot(true);
    qr_redraw_timer->setInterval(300);
    connect(qr_redraw_timer, &QTimer::timeout, this, &ClientOutput::_redraw_qr);
    connect(conf_text, &QPlainTextEdit::textChanged, this, &ClientOutput::_on_text_changed);

    clipboard_clear_timer = new QTimer(this);
    clipboard_clear_timer->setObjectName(QStringLiteral("clipboard_clear_timer"));
    clipboard_clear_timer->setSingleShot(true);
    connect(clipboard_clear_timer, &QTimer::timeout, this, &ClientOutput::_clear_copied);
}

ClientOutput::~ClientOutput()
{
    // The clearing timer dies here; the key must not outlive it on the clipboard.
    _clear_copied();
}

void ClientOutput::show_conf(const QString &conf)
{
    conf_withheld.clear();
    conf_text->setPlainText(conf);
    _show_qr(conf);
}

void ClientOutput::withhold(const QString &reason)
{
    conf_withheld = reason;
    _on_text_changed();
    _redraw_qr();
}

void ClientOutput::clear()
{
    give_up();
    qr_label->clear();
    conf_text->clear();
}

void ClientOutput::mark_unkept(const QString &client, const QString &public_key)
{
    unkept_name = client;
    unkept_key = public_key;
}

bool ClientOutput::unkept() const
{
    return !unkept_key.isEmpty() && conf_withheld.isEmpty();
}

QString ClientOutput::unkept_client() const
{
    return unkept_name;
}

bool ClientOutput::unkept_client_has_key(const QString &public_key) const
{
    return unkept() && unkept_key == public_key;
}

void ClientOutput::give_up()
{
    unkept_name.clear();
    unkept_key.clear();
}

void ClientOutput::set_client_name(const QString &name)
{
    client_name = name;
}

int ClientOutput::clipboard_clear_ms() const
{
    return clear_ms;
}

void ClientOutput::set_clipboard_clear_ms(int ms)
{
    clear_ms = ms;
}

// The code of `conf`, or in its place why there is none; throws when it cannot be made.
void ClientOutput::_show_qr(const QString &conf)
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
void ClientOutput::_redraw_qr()
{
    try {
        _show_qr(conf_text->toPlainText());
    } catch (const std::exception &) {
    }
}

// Copy and save only what a client can use: not a configuration without an
// address, nor one of a client the router does not hold.
void ClientOutput::_on_text_changed()
{
    const QString text = conf_text->toPlainText();
    if (text.trimmed().isEmpty())
        conf_withheld.clear(); // what comes next is judged afresh
    const bool offered = !text.trimmed().isEmpty() && _why_not_offered(text).isEmpty();
    copy_btn->setEnabled(offered);
    save_btn->setEnabled(offered);
    qr_redraw_timer->start();
}

// Why `conf` is not offered to copy, save or scan; empty when it is.
QString ClientOutput::_why_not_offered(const QString &conf) const
{
    if (!conf_withheld.isEmpty())
        return conf_withheld;
    if (!config_has_address(conf))
        return tr("Няма QR код: конфигурацията е без адрес (Address) и клиентът не може да се "
                  "свърже с нея. Копирането и записването са изключени, докато в нея няма адрес.");
    return QString();
}

void ClientOutput::copy()
{
    const QString text = conf_text->toPlainText();
    if (text.isEmpty())
        return;
    // An earlier copy's count must not end while this copy's box is open.
    clipboard_clear_timer->stop();
    // The configuration holds the client's private key.
    set_secret_clipboard_text(text);
    copied_conf = text;
    give_up(); // kept where the user pastes it
    QMessageBox::information(window(), tr("Готово"), tr("Конфигурацията е копирана в клипборда."));
    // Counted from the box's closing, when the user turns to paste.
    clipboard_clear_timer->start(clear_ms);
    emit copied();
}

void ClientOutput::_clear_copied()
{
    if (copied_conf.isEmpty())
        return;
    // Whatever was copied since is someone else's.
    QClipboard *clipboard = QApplication::clipboard();
    if (clipboard->text() == copied_conf)
        clipboard->clear();
    copied_conf.clear();
}

void ClientOutput::save()
{
    const QString text = conf_text->toPlainText();
    if (text.isEmpty())
        return;
    QSettings settings = program_settings();
    const QString folder = save_start_folder(
        settings.value(LAST_SAVE_DIR).toString(),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QDir::homePath());
    // The peer name comes from the router: made a plain name, it stays in `folder`.
    const QString path = QFileDialog::getSaveFileName(
        window(), tr("Запази WireGuard конфигурация"), QDir(folder).filePath(conf_file_name(client_name)),
        tr("WireGuard (*.conf);;Всички файлове (*)"));
    if (path.isEmpty())
        return;
    const PrivateFileFailure failure = save_private_file(path, text.toUtf8());
    if (failure.cause == PrivateFileCause::None) {
        settings.setValue(LAST_SAVE_DIR, QFileInfo(path).absolutePath());
        give_up(); // kept in the file
        QMessageBox::information(window(), tr("Готово"), tr("Записано: %1").arg(path));
        emit saved(path);
    } else
        QMessageBox::critical(window(), tr("Грешка"),
                              tr("Неуспешно записване: %1").arg(shown_file_failure(path, failure)));
}
