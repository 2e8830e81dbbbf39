// The configuration's way out of the window: the endpoint rule, the editor
// and its QR image, the clipboard and the saved file. A real window, the real
// file dialog answered as a user answers it, the QR image read back with the
// real decoder and, for the endpoint, the simulated router.

#include "window_language.h"
#include "workflow_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <functional>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

Q_DECLARE_METATYPE(SeenBox)

namespace {

const QString key_a = QStringLiteral("mLZ6kVsHQ+7dBRFmd1Shl6hs8GfsIIfDQiA1FqzKcVY=");
const QString key_b = QStringLiteral("WBaNHwXldr2+TGPlDTkHkb4yoPVMDEbWk4g5x3ZWS3s=");

const QString caption = QStringLiteral("Запази WireGuard конфигурация");

const SeenBox copied{QMessageBox::Information, QStringLiteral("Готово"),
                     QStringLiteral("Конфигурацията е копирана в клипборда.")};

// The bytes a text file holds on this platform for `text`.
QByteArray native_file_bytes(const QString &text)
{
    QByteArray bytes = text.toUtf8();
#ifdef Q_OS_WIN
    bytes.replace("\n", "\r\n");
#endif
    return bytes;
}

// What the save dialog showed before the test typed its answer.
struct SaveDialogSeen {
    QString title;
    QString proposed_name;
    QString folder;
    QStringList filters;
    bool save_mode = false;
    bool parented_to_window = false;
};

// The answer that takes the dialog's proposal as it stands.
const QString as_proposed = QStringLiteral("<as proposed>");

// A handler for the coming file dialog: records what it shows, then types
// `path` into the name box and accepts (or accepts the proposal when `path` is
// as_proposed), or cancels when `path` is empty.
std::function<void(QWidget *)> answer_save_dialog(const MainWindow &w, SaveDialogSeen *seen,
                                                  const QString &path)
{
    return [&w, seen, path](QWidget *widget) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        QVERIFY(dialog);
        auto *name_box = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name_box);
        *seen = {dialog->windowTitle(),
                 name_box->text(),
                 dialog->directory().absolutePath(),
                 dialog->nameFilters(),
                 dialog->acceptMode() == QFileDialog::AcceptSave,
                 dialog->parentWidget() == &w};
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        if (path != as_proposed)
            name_box->setText(path);
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept is protected
        if (dialog->isVisible()) // it refused the answer: no hang, the checks fail
            dialog->reject();
    };
}

// Points the home folder, and with it the documents folder, at a fresh folder
// for as long as it lives.
class TemporaryHome {
public:
    TemporaryHome()
    {
        for (const char *name : {"HOME", "XDG_CONFIG_HOME"})
            saved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qputenv("HOME", QFile::encodeName(dir.path()));
        // No user-dirs.dirs there: the documents folder is ~/Documents.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral(".config"))));
    }
    ~TemporaryHome()
    {
        for (const Variable &v : saved) {
            if (v.was_set)
                qputenv(v.name, v.value);
            else
                qunsetenv(v.name);
        }
    }
    TemporaryHome(const TemporaryHome &) = delete;
    TemporaryHome &operator=(const TemporaryHome &) = delete;

    QString path() const { return dir.path(); }
    QString documents() const { return dir.filePath(QStringLiteral("Documents")); }

private:
    struct Variable {
        const char *name;
        bool was_set;
        QByteArray value;
    };
    QTemporaryDir dir;
    QList<Variable> saved;
};

// Types `text` at the end of the editor as a keyboard would; QTest::keyClicks
// knows ASCII only.
void type_at_end(QPlainTextEdit *editor, const QString &text)
{
    editor->moveCursor(QTextCursor::End);
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(editor, Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

#ifdef Q_OS_UNIX
int file_mode(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}
#endif

// A local window showing the configuration of key_a for 10.8.0.4/24, as the
// refresh makes it; its text is `shown_conf`.
const QString shown_conf = QStringLiteral("[Interface]\n"
                                          "PrivateKey = mLZ6kVsHQ+7dBRFmd1Shl6hs8GfsIIfDQiA1FqzKcVY=\n"
                                          "Address = 10.8.0.4/24\n"
                                          "DNS = 8.8.8.8\n"
                                          "\n"
                                          "[Peer]\n"
                                          "# PublicKey = <не е прочетен от рутера>\n"
                                          "Endpoint = 192.168.5.1:51820\n"
                                          "AllowedIPs = 0.0.0.0/0, ::/0");

void show_local_conf(WorkflowFixture &f)
{
    f.w._refresh_conf_and_qr(key_a, QStringLiteral("10.8.0.4/24"));
}

} // namespace

class TestOutput : public QObject {
    Q_OBJECT

private slots:
    void endpoint_data();
    void endpoint();
    void refresh_builds_and_shows_the_configuration_data();
    void refresh_builds_and_shows_the_configuration();
    void refresh_without_a_key_only_warns_data();
    void refresh_without_a_key_only_warns();
    void refresh_reports_a_qr_failure();
    void copy_takes_the_edited_text_and_the_qr_follows();
    void the_qr_follows_the_edited_text_data();
    void the_qr_follows_the_edited_text();
    void copy_and_save_do_nothing_without_text();
    void copy_is_secret_and_cleared_later_data();
    void copy_is_secret_and_cleared_later();
    void a_new_copy_starts_the_count_again();
    void save_writes_the_edited_text_privately_data();
    void save_writes_the_edited_text_privately();
    void cancelling_the_save_writes_nothing();
    void save_starts_in_the_last_folder_else_documents_else_home_data();
    void save_starts_in_the_last_folder_else_documents_else_home();
    void only_a_successful_save_is_remembered_data();
    void only_a_successful_save_is_remembered();
    void save_replaces_a_file_whole_and_private();
    void save_failure_is_reported_data();
    void save_failure_is_reported();
};

void TestOutput::endpoint_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("public_address"); // empty: the router reports none
    QTest::addColumn<bool>("read_fails");
    QTest::addColumn<QString>("endpoint");

    QTest::newRow("no connection: trimmed host and port")
        << false << " 192.168.5.1\t" << "203.0.113.7" << false << "192.168.5.1:13231";
    QTest::newRow("no connection, empty host") << false << "" << "" << false << ":13231";
    QTest::newRow("connected: the router's public address, whatever the host")
        << true << " 192.168.5.1 " << "203.0.113.7" << false << "203.0.113.7:13231";
    QTest::newRow("connected, no public address: trimmed host")
        << true << " 192.168.5.1 " << "" << false << "192.168.5.1:13231";
    QTest::newRow("connected, empty host, no public address") << true << "" << "" << false << ":13231";
    QTest::newRow("connected, the public-address read fails: trimmed host")
        << true << " 192.168.5.1 " << "203.0.113.7" << true << "192.168.5.1:13231";
}

void TestOutput::endpoint()
{
    QFETCH(bool, connected);
    QFETCH(QString, host);
    QFETCH(QString, public_address);
    QFETCH(bool, read_fails);
    QFETCH(QString, endpoint);

    WorkflowFixture f;
    f.sim.clear_items(QStringLiteral("/ip/cloud"));
    RouterRecord cloud{{"ddns-enabled", "true"}};
    if (!public_address.isEmpty())
        cloud.insert(QStringLiteral("public-address"), public_address);
    f.sim.add_item(QStringLiteral("/ip/cloud"), cloud);
    if (connected)
        f.connect();
    parts(f.w).host_input->setText(host);
    parts(f.w).router_link->choose_interface(wg_interface({{"listen-port", "13231"}}));
    if (read_fails)
        f.sim.fatal_next(QStringLiteral("interrupted"));

    QCOMPARE(f.w.client_endpoint(), endpoint);
    const QList<QStringList> one_read{{"/ip/cloud/print"}};
    QCOMPARE(f.commands(), connected ? one_read : QList<QStringList>());

    // Asked again on every call, so the endpoint follows the router's report.
    f.sim.clear_received();
    f.sim.clear_items(QStringLiteral("/ip/cloud"));
    f.sim.add_item(QStringLiteral("/ip/cloud"), {{"public-address", "198.51.100.9"}});
    QCOMPARE(f.w.client_endpoint(),
             connected ? QStringLiteral("198.51.100.9:13231") : endpoint);
    QCOMPARE(f.commands(), connected ? one_read : QList<QStringList>());
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
}

void TestOutput::refresh_builds_and_shows_the_configuration_data()
{
    QTest::addColumn<QString>("key_argument");
    QTest::addColumn<QString>("key_field");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("dns");
    QTest::addColumn<QString>("allowed_ips");
    QTest::addColumn<QString>("conf");

    const QString peer = QStringLiteral("\n[Peer]\n"
                                        "PublicKey = pR6g5Yx2rBSAeQn2YSLTjYBVmcOS6tw6v2vKsUFQrl8=\n"
                                        "Endpoint = 192.168.5.1:13231\n");
    QTest::newRow("the key argument, trimmed, wins over the field")
        << " " + key_a + " " << key_b << "10.8.0.4/24" << " 1.1.1.1 " << " 10.8.0.0/24 "
        << "[Interface]\nPrivateKey = " + key_a + "\nAddress = 10.8.0.4/24\nDNS = 1.1.1.1\n" + peer
               + "AllowedIPs = 10.8.0.0/24";
    QTest::newRow("no key argument: the field, trimmed")
        << "" << "\t" + key_b + "  " << "10.8.0.4/24" << "8.8.8.8" << "0.0.0.0/0, ::/0"
        << "[Interface]\nPrivateKey = " + key_b + "\nAddress = 10.8.0.4/24\nDNS = 8.8.8.8\n" + peer
               + "AllowedIPs = 0.0.0.0/0, ::/0";
    QTest::newRow("blank DNS: no DNS line; blank AllowedIPs: the default")
        << key_a << "" << "10.8.0.4/24" << "   " << ""
        << "[Interface]\nPrivateKey = " + key_a + "\nAddress = 10.8.0.4/24\n" + peer
               + "AllowedIPs = 0.0.0.0/0, ::/0";
    QTest::newRow("no address: no Address line")
        << key_a << "" << "" << "8.8.8.8" << "0.0.0.0/0, ::/0"
        << "[Interface]\nPrivateKey = " + key_a + "\nDNS = 8.8.8.8\n" + peer
               + "AllowedIPs = 0.0.0.0/0, ::/0";
    QTest::newRow("a key that is no key goes in as it is")
        << QStringLiteral("не е ключ") << "" << "10.8.0.4/24" << "" << ""
        << QStringLiteral("[Interface]\nPrivateKey = не е ключ\nAddress = 10.8.0.4/24\n") + peer
               + "AllowedIPs = 0.0.0.0/0, ::/0";
}

void TestOutput::refresh_builds_and_shows_the_configuration()
{
    QFETCH(QString, key_argument);
    QFETCH(QString, key_field);
    QFETCH(QString, address);
    QFETCH(QString, dns);
    QFETCH(QString, allowed_ips);
    QFETCH(QString, conf);

    WorkflowFixture f;
    parts(f.w).host_input->setText(QStringLiteral(" 192.168.5.1 "));
    parts(f.w).router_link->choose_interface(
        wg_interface({{"public-key", demo::iface_pub}, {"listen-port", demo::iface_port}}));
    parts(f.w).private_key_input->setText(key_field);
    parts(f.w).dns_input->setText(dns);
    parts(f.w).allowed_ips_input->setText(allowed_ips);

    f.w._refresh_conf_and_qr(key_argument, address);

    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
    QCOMPARE(parts(f.w).conf_text->toPlainText(), conf);
    QCOMPARE(parts(f.w).private_key_input->text(), key_field);
    // A client without an address cannot use it: neither offered nor scanned, and the label says why.
    QCOMPARE(parts(f.w).copy_btn->isEnabled(), !address.isEmpty());
    QCOMPARE(parts(f.w).save_btn->isEnabled(), !address.isEmpty());
    if (address.isEmpty()) {
        QVERIFY(parts(f.w).qr_label->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(parts(f.w).qr_label->text(), box::no_address_qr);
        return;
    }
    QCOMPARE(parts(f.w).qr_label->pixmap(Qt::ReturnByValue).size(), QSize(360, 360));
    QCOMPARE(shown_qr_text(f.w), conf);
}

void TestOutput::refresh_without_a_key_only_warns_data()
{
    QTest::addColumn<QString>("key_field");
    QTest::newRow("empty field") << "";
    QTest::newRow("white space only") << " \t ";
}

void TestOutput::refresh_without_a_key_only_warns()
{
    QFETCH(QString, key_field);

    WorkflowFixture f;
    show_local_conf(f);
    const qint64 image = parts(f.w).qr_label->pixmap(Qt::ReturnByValue).cacheKey();
    parts(f.w).private_key_input->setText(key_field);

    f.w._refresh_conf_and_qr(QString(), QStringLiteral("10.8.0.9/24"));

    QCOMPARE(f.boxes.seen(),
             QList<SeenBox>{(SeenBox{QMessageBox::Warning, QStringLiteral("Липсва PrivateKey"),
                                     QStringLiteral("Няма PrivateKey за клиента. Генерирай ключове "
                                                    "или въведи PrivateKey в полето.")})});
    QCOMPARE(parts(f.w).conf_text->toPlainText(), shown_conf);
    QCOMPARE(parts(f.w).qr_label->pixmap(Qt::ReturnByValue).cacheKey(), image);
}

void TestOutput::refresh_reports_a_qr_failure()
{
    WorkflowFixture f;
    show_local_conf(f);
    // More than a QR symbol holds.
    parts(f.w).dns_input->setText(QString(3000, QLatin1Char('d')));

    f.w._refresh_conf_and_qr(key_b, QStringLiteral("10.8.0.4/24"));

    QCOMPARE(f.boxes.seen(),
             QList<SeenBox>{(SeenBox{QMessageBox::Critical, QStringLiteral("Грешка"),
                                     QStringLiteral("Неуспешно обновяване на конфигурация/QR: ")
                                         + system_error(ERANGE)})});
    // The editor took the new text; no code of the old one stays beside it.
    QVERIFY(parts(f.w).conf_text->toPlainText().contains(QStringLiteral("PrivateKey = ") + key_b));
    QVERIFY(parts(f.w).qr_label->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(parts(f.w).qr_label->text(), QStringLiteral("Няма QR код: ") + system_error(ERANGE));
}

void TestOutput::copy_takes_the_edited_text_and_the_qr_follows()
{
    WorkflowFixture f;
    show_local_conf(f);
    type_at_end(parts(f.w).conf_text, QStringLiteral("\n# Лаптоп  "));
    const QString edited = shown_conf + QStringLiteral("\n# Лаптоп  ");
    QCOMPARE(parts(f.w).conf_text->toPlainText(), edited);
    QApplication::clipboard()->setText(QStringLiteral("before"));

    QTest::mouseClick(parts(f.w).copy_btn, Qt::LeftButton);

    QCOMPARE(QApplication::clipboard()->text(), edited); // not trimmed
    QCOMPARE(f.boxes.seen(), QList<SeenBox>{copied});
    QTRY_COMPARE(shown_qr_text(f.w), edited);
}

// The editor and the QR code never disagree: once typing pauses the code
// shows the text as it stands, or in its place why it cannot, and copy and
// save are offered only for what a client can use.
void TestOutput::the_qr_follows_the_edited_text_data()
{
    QTest::addColumn<QString>("edited"); // the editor's whole text after the edit
    QTest::addColumn<QString>("reason"); // what the label says in place of a code; empty: the code
    QTest::addColumn<bool>("offered");

    QString other_dns = shown_conf;
    other_dns.replace(QStringLiteral("DNS = 8.8.8.8"), QStringLiteral("DNS = 1.1.1.1"));
    QString no_address = shown_conf;
    no_address.remove(QStringLiteral("Address = 10.8.0.4/24\n"));
    QString too_long = shown_conf;
    too_long.replace(QStringLiteral("DNS = 8.8.8.8"), QStringLiteral("DNS = ") + QString(3000, QLatin1Char('d')));

    QTest::newRow("another DNS") << other_dns << QString() << true;
    QTest::newRow("the address removed") << no_address << box::no_address_qr << false;
    QTest::newRow("more than a code holds") << too_long << QStringLiteral("Няма QR код: ") + system_error(ERANGE)
                                            << true;
    QTest::newRow("everything removed") << QString() << QString() << false;
}

void TestOutput::the_qr_follows_the_edited_text()
{
    QFETCH(QString, edited);
    QFETCH(QString, reason);
    QFETCH(bool, offered);

    WorkflowFixture f;
    show_local_conf(f);
    QCOMPARE(shown_qr_text(f.w), shown_conf);
    // Replaced as a user's select-all and paste replaces it.
    QTest::keyClick(parts(f.w).conf_text, Qt::Key_A, Qt::ControlModifier);
    parts(f.w).conf_text->insertPlainText(edited);
    QCOMPARE(parts(f.w).conf_text->toPlainText(), edited);

    QTRY_VERIFY(!parts(f.w).qr_redraw_timer->isActive());
    if (reason.isEmpty() && !edited.isEmpty()) {
        QCOMPARE(shown_qr_text(f.w), edited);
    } else {
        QVERIFY(parts(f.w).qr_label->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(parts(f.w).qr_label->text(), reason);
    }
    QCOMPARE(parts(f.w).copy_btn->isEnabled(), offered);
    QCOMPARE(parts(f.w).save_btn->isEnabled(), offered);

    // The configuration pasted back: offered and scanned again.
    if (!offered) {
        QTest::keyClick(parts(f.w).conf_text, Qt::Key_A, Qt::ControlModifier);
        parts(f.w).conf_text->insertPlainText(shown_conf);
        QTRY_COMPARE(shown_qr_text(f.w), shown_conf);
        QVERIFY(parts(f.w).copy_btn->isEnabled());
        QVERIFY(parts(f.w).save_btn->isEnabled());
    }
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
}

void TestOutput::copy_and_save_do_nothing_without_text()
{
    WorkflowFixture f;
    QApplication::clipboard()->setText(QStringLiteral("before"));

    parts(f.w).client_output->copy();
    parts(f.w).client_output->save();

    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
    QCOMPARE(f.boxes.dialogs(), QStringList());
}

void TestOutput::copy_is_secret_and_cleared_later_data()
{
    QTest::addColumn<bool>("other_copy"); // someone copies something else meanwhile
    QTest::addColumn<bool>("close_first"); // the window closes before the delay ends

    QTest::newRow("nothing else: cleared after the delay") << false << false;
    QTest::newRow("another copy meanwhile: it stays") << true << false;
    QTest::newRow("the window closes first: cleared then") << false << true;
    QTest::newRow("another copy, then the window closes: it stays") << true << true;
}

void TestOutput::copy_is_secret_and_cleared_later()
{
    QFETCH(bool, other_copy);
    QFETCH(bool, close_first);

    QClipboard *clipboard = QApplication::clipboard();
    const QString others = QStringLiteral("someone else's text");
    std::optional<WorkflowFixture> f;
    f.emplace();
    show_local_conf(*f);
    QCOMPARE(parts(f->w).client_output->clipboard_clear_ms(), 60000);
    if (!close_first)
        parts(f->w).client_output->set_clipboard_clear_ms(20);

    QTest::mouseClick(parts(f->w).copy_btn, Qt::LeftButton);

    QCOMPARE(f->boxes.seen(), QList<SeenBox>{copied});
    const QMimeData *data = clipboard->mimeData();
    QVERIFY(data);
    QCOMPARE(data->text(), shown_conf);
    QCOMPARE(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    if (other_copy)
        clipboard->setText(others);
    if (close_first)
        f.reset();
    else
        QTRY_VERIFY(parts(f->w).clipboard_clear_timer && !parts(f->w).clipboard_clear_timer->isActive());

    if (other_copy) {
        QCOMPARE(clipboard->text(), others);
    } else {
        data = clipboard->mimeData();
        QVERIFY(!data || data->formats().isEmpty());
    }
}

// The first copy's count ends while the second copy's box is open.
void TestOutput::a_new_copy_starts_the_count_again()
{
    WorkflowFixture f;
    show_local_conf(f);
    parts(f.w).client_output->set_clipboard_clear_ms(0);
    parts(f.w).client_output->copy();
    parts(f.w).client_output->set_clipboard_clear_ms(60000);

    parts(f.w).client_output->copy();

    QCOMPARE(f.boxes.seen(), (QList<SeenBox>{copied, copied}));
    QCOMPARE(QApplication::clipboard()->text(), shown_conf);
    QVERIFY(parts(f.w).clipboard_clear_timer->isActive());
}

void TestOutput::save_writes_the_edited_text_privately_data()
{
    QTest::addColumn<QString>("peer_name");
    QTest::addColumn<QString>("proposed_name");
    QTest::newRow("no name: wg-client.conf") << "  " << "wg-client.conf";
    QTest::newRow("the trimmed name") << " Laptop " << "Laptop.conf";
    QTest::newRow("a Cyrillic name") << QStringLiteral("Лаптоп") << QStringLiteral("Лаптоп.conf");
    QTest::newRow("a name that climbs out of the folder") << "../../x" << "___.._x.conf";
    QTest::newRow("a name with a folder in it") << "/etc/cron.d/x" << "_etc_cron.d_x.conf";
    QTest::newRow("a name of dots only") << ".." << "wg-client.conf";
}

void TestOutput::save_writes_the_edited_text_privately()
{
    QFETCH(QString, peer_name);
    QFETCH(QString, proposed_name);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("клиент.conf"));
    WorkflowFixture f;
    parts(f.w).peer_name->setText(peer_name);
    show_local_conf(f);
    type_at_end(parts(f.w).conf_text, QStringLiteral("\n# Телефон на Иван"));
    SaveDialogSeen seen;
    f.boxes.push_dialog(answer_save_dialog(f.w, &seen, path));

    QTest::mouseClick(parts(f.w).save_btn, Qt::LeftButton);

    QCOMPARE(seen.title, caption);
    QCOMPARE(seen.proposed_name, proposed_name);
    QCOMPARE(seen.filters, (QStringList{QStringLiteral("WireGuard (*.conf)"),
                                        QStringLiteral("Всички файлове (*)")}));
    QVERIFY(seen.save_mode);
    QVERIFY(seen.parented_to_window);
    QCOMPARE(f.boxes.problems(), QStringList());
    QCOMPARE(f.boxes.seen(), QList<SeenBox>{(SeenBox{QMessageBox::Information,
                                                     QStringLiteral("Готово"),
                                                     QStringLiteral("Записано: ") + path})});
    // UTF-8 without a byte-order mark, native line ends, nothing after the last line.
    const QByteArray bytes = read_file(path);
    QCOMPARE(bytes, native_file_bytes(shown_conf + QStringLiteral("\n# Телефон на Иван")));
    QVERIFY(bytes.startsWith("[Interface]"));
    QVERIFY(bytes.endsWith("\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd")); // "Иван"
#ifdef Q_OS_UNIX
    QCOMPARE(file_mode(path), 0600);
#endif
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("клиент.conf")});
}

void TestOutput::cancelling_the_save_writes_nothing()
{
    // Nothing remembered and no documents folder: a save would land in home.
    TemporaryHome home;
    WorkflowFixture f;
    show_local_conf(f);
    SaveDialogSeen seen;
    f.boxes.push_dialog(answer_save_dialog(f.w, &seen, QString()));

    QTest::mouseClick(parts(f.w).save_btn, Qt::LeftButton);

    QCOMPARE(f.boxes.dialogs(), QStringList{caption});
    QCOMPARE(seen.folder, home.path());
    QCOMPARE(f.boxes.seen(), QList<SeenBox>());
    QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
    QCOMPARE(parts(f.w).conf_text->toPlainText(), shown_conf);
}

void TestOutput::save_starts_in_the_last_folder_else_documents_else_home_data()
{
    QTest::addColumn<QString>("remembered"); // "", "existing" or "gone"
    QTest::addColumn<bool>("documents_exist");
    QTest::addColumn<QString>("start"); // "home", "documents" or "remembered"

    QTest::newRow("first save, no documents folder: home") << "" << false << "home";
    QTest::newRow("first save: the documents folder") << "" << true << "documents";
    QTest::newRow("the folder of the last save") << "existing" << true << "remembered";
    QTest::newRow("the last folder is gone: the documents folder") << "gone" << true << "documents";
    QTest::newRow("the last folder is gone, no documents folder: home") << "gone" << false << "home";
}

// The router names the peer "../../x"; taken as proposed, the file lands in
// the start folder all the same, and that folder is remembered.
void TestOutput::save_starts_in_the_last_folder_else_documents_else_home()
{
    QFETCH(QString, remembered);
    QFETCH(bool, documents_exist);
    QFETCH(QString, start);

    TemporaryHome home;
    if (documents_exist)
        QVERIFY(QDir().mkpath(home.documents()));
    QTemporaryDir elsewhere;
    const QString last = elsewhere.filePath(QStringLiteral("последна папка"));
    if (remembered == QLatin1String("existing"))
        QVERIFY(QDir().mkpath(last));
    const QMap<QString, QString> folders{{QStringLiteral("home"), home.path()},
                                         {QStringLiteral("documents"), home.documents()},
                                         {QStringLiteral("remembered"), last}};
    const QString folder = folders.value(start);
    const QString path = folder + QStringLiteral("/___.._x.conf");
    WorkflowFixture f;
    if (!remembered.isEmpty())
        stored().setValue(QStringLiteral("last_save_dir"), last);
    parts(f.w).peer_name->setText(QStringLiteral("../../x"));
    show_local_conf(f);
    SaveDialogSeen seen;
    f.boxes.push_dialog(answer_save_dialog(f.w, &seen, as_proposed));

    QTest::mouseClick(parts(f.w).save_btn, Qt::LeftButton);

    QCOMPARE(seen.folder, folder);
    QCOMPARE(seen.proposed_name, QStringLiteral("___.._x.conf"));
    QCOMPARE(f.boxes.problems(), QStringList());
    QCOMPARE(f.boxes.seen(), QList<SeenBox>{(SeenBox{QMessageBox::Information,
                                                     QStringLiteral("Готово"),
                                                     QStringLiteral("Записано: ") + path})});
    QCOMPARE(read_file(path), native_file_bytes(shown_conf));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("___.._x.conf")});
    QCOMPARE(stored().value(QStringLiteral("last_save_dir")).toString(), folder);
}

void TestOutput::only_a_successful_save_is_remembered_data()
{
    QTest::addColumn<QString>("answer"); // relative to a fresh folder; empty: cancel
    QTest::addColumn<QString>("remembered");

    QTest::newRow("saved in another folder: that folder") << "chosen/wg.conf" << "chosen";
    QTest::newRow("cancelled: nothing") << "" << "";
    QTest::newRow("failed: nothing") << "file.txt/wg.conf" << "";
}

void TestOutput::only_a_successful_save_is_remembered()
{
    QFETCH(QString, answer);
    QFETCH(QString, remembered);

    TemporaryHome home;
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("chosen")));
    {
        QFile file(dir.filePath(QStringLiteral("file.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    WorkflowFixture f;
    show_local_conf(f);
    SaveDialogSeen first;
    f.boxes.push_dialog(
        answer_save_dialog(f.w, &first, answer.isEmpty() ? QString() : dir.filePath(answer)));

    QTest::mouseClick(parts(f.w).save_btn, Qt::LeftButton);

    const QString folder = remembered.isEmpty() ? QString() : dir.filePath(remembered);
    QCOMPARE(first.folder, home.path());
    QCOMPARE(stored().value(QStringLiteral("last_save_dir")).toString(), folder);
    // The next save starts there.
    SaveDialogSeen second;
    f.boxes.push_dialog(answer_save_dialog(f.w, &second, QString()));
    QTest::mouseClick(parts(f.w).save_btn, Qt::LeftButton);
    QCOMPARE(second.folder, remembered.isEmpty() ? home.path() : folder);
    QCOMPARE(f.boxes.problems(), QStringList());
}

void TestOutput::save_replaces_a_file_whole_and_private()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wg-client.conf"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old configuration\n");
    }
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                            | QFile::ReadOther));
#ifdef Q_OS_UNIX
    // A second name for the old file shows whether it was rewritten in place.
    const QString second_name = dir.filePath(QStringLiteral("old.link"));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(second_name).constData()),
             0);
#endif
    WorkflowFixture f;
    show_local_conf(f);
    SaveDialogSeen seen;
    f.boxes.push_dialog(answer_save_dialog(f.w, &seen, path));
    f.boxes.push(QMessageBox::Yes); // Qt's question before replacing a file

    QTest::mouseClick(parts(f.w).save_btn, Qt::LeftButton);

    const QList<SeenBox> boxes = f.boxes.seen();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.at(0).title, caption);
    QVERIFY(boxes.at(0).text.contains(QStringLiteral("wg-client.conf")));
    QCOMPARE(boxes.at(1), (SeenBox{QMessageBox::Information, QStringLiteral("Готово"),
                                   QStringLiteral("Записано: ") + path}));
    QCOMPARE(read_file(path), native_file_bytes(shown_conf));
#ifdef Q_OS_UNIX
    QCOMPARE(file_mode(path), 0600);
    QCOMPARE(read_file(second_name), QByteArray("old configuration\n"));
#endif
}

enum class SaveTarget { Folder, Link, LockedFolder, ThroughFile };
Q_DECLARE_METATYPE(SaveTarget)

void TestOutput::save_failure_is_reported_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<SaveTarget>("target");
    QTest::addColumn<QString>("box"); // %1: the path

    struct Target {
        const char *name;
        SaveTarget target;
        QString bulgarian, english;
    };
    const Target targets[] = {
        {"a folder in the file's place", SaveTarget::Folder,
         QStringLiteral("Неуспешно записване: %1 е папка, а не обикновен файл: оставена е както е"),
         QStringLiteral("Could not save: %1 is a folder, not a regular file: it was left untouched")},
        {"a symbolic link in the file's place", SaveTarget::Link,
         QStringLiteral("Неуспешно записване: %1 е символна връзка, а не обикновен файл: оставена е както е"),
         QStringLiteral("Could not save: %1 is a symbolic link, not a regular file: it was left untouched")},
        {"a folder without write permission", SaveTarget::LockedFolder,
         QStringLiteral("Неуспешно записване: няма право за запис там"),
         QStringLiteral("Could not save: no permission to write there")},
        {"a path through a regular file", SaveTarget::ThroughFile,
         QStringLiteral("Неуспешно записване: част от пътя не е папка"),
         QStringLiteral("Could not save: a part of the path is not a folder")},
    };
    for (const Target &t : targets) {
        QTest::addRow("%s, Bulgarian", t.name) << QStringLiteral("bg") << t.target << t.bulgarian;
        QTest::addRow("%s, English", t.name) << QStringLiteral("en") << t.target << t.english;
    }
}

// The reason is the window's own words, in its language; nothing is written.
void TestOutput::save_failure_is_reported()
{
    QFETCH(QString, language);
    QFETCH(SaveTarget, target);
    QFETCH(QString, box);

#ifdef Q_OS_UNIX
    if (target == SaveTarget::LockedFolder && ::geteuid() == 0)
        QSKIP("permission bits do not stop the superuser from writing");
#endif
    const WindowLanguage window_language(language);
    QTemporaryDir dir;
    {
        QFile file(dir.filePath(QStringLiteral("file.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString locked = dir.filePath(QStringLiteral("locked"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
    if (target == SaveTarget::LockedFolder)
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    const QString path = target == SaveTarget::ThroughFile ? dir.filePath(QStringLiteral("file.txt/wg.conf"))
                         : target == SaveTarget::LockedFolder ? QDir(locked).filePath(QStringLiteral("wg.conf"))
                                                              : dir.filePath(QStringLiteral("wg-client.conf"));
    const QString other = dir.filePath(QStringLiteral("other.conf"));
    const QByteArray other_bytes("other configuration\n");
    WorkflowFixture f;
    show_local_conf(f);
    SaveDialogSeen seen;
    const auto answer = answer_save_dialog(f.w, &seen, path);
    f.boxes.push_dialog([&](QWidget *widget) {
        answer(widget);
        // Made between the dialog's answer and the write, as another program might.
        if (target == SaveTarget::Folder)
            QVERIFY(QDir().mkpath(path));
        if (target == SaveTarget::Link) {
            QFile file(other);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(other_bytes) == other_bytes.size());
            file.close();
            QVERIFY(QFile::link(other, path));
        }
    });

    QTest::mouseClick(parts(f.w).save_btn, Qt::LeftButton);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QCOMPARE(f.boxes.problems(), QStringList());
    QCOMPARE(f.boxes.seen(), QList<SeenBox>{(SeenBox{QMessageBox::Critical,
                                                     language == QLatin1String("bg") ? QStringLiteral("Грешка")
                                                                                     : QStringLiteral("Error"),
                                                     box.contains(QLatin1String("%1")) ? box.arg(path) : box})});
    if (target == SaveTarget::Folder) {
        QVERIFY(QFileInfo(path).isDir());
    } else if (target == SaveTarget::Link) {
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(read_file(other), other_bytes);
    } else {
        QVERIFY(!QFile::exists(path));
    }
    // No staged file left behind.
    for (const QString &folder : {dir.path(), locked})
        QCOMPARE(QDir(folder).entryList({QStringLiteral(".peerloom-*")}, QDir::AllEntries | QDir::Hidden),
                 QStringList());
    QCOMPARE(parts(f.w).conf_text->toPlainText(), shown_conf);
}

QTEST_MAIN(TestOutput)
#include "tst_output.moc"
