#pragma once

// A window and a simulated router for the workflow tests:
//
//   WorkflowFixture f;            // demo router, window built on fresh settings
//   f.connect();                  // parts(w).api / parts(w).api_pool on the simulator
//   f.w.on_refresh_all();         // or f.connect_and_refresh()
//   f.choose_peer(1);             // as a user picks an entry
//   QCOMPARE(f.boxes.seen(), ...);
//
// The members are built in the order they are declared: the settings store is
// isolated before the window reads it, and the answerer watches before the
// window can open a box.

#include "isolated_settings.h"
#include "main_window.h"
#include "window_parts.h"
#include "modal_answerer.h"
#include "router_sim.h"
#include "stored_settings.h"

#include <QByteArray>
#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;

struct WorkflowFixture {
    enum class Content {
        Demo,  // tests/sim/demo.json: wg-demo with two peers and an address
        Empty, // nothing at all; add items through `sim`
    };

    explicit WorkflowFixture(Content content = Content::Demo,
                             RouterSim::Options options = RouterSim::Options());

    // Opens the router connection as the connect flow would (the simulator's
    // user and password, TLS without verification on a TLS transport, the
    // window's time-outs) on the window's router thread; throws RouterError
    // when it cannot.
    void connect();
    void connect_and_refresh();

    // Makes an entry current as a user's choice does, so the list's handler runs.
    void choose_iface(int index);
    // Peer `index` in the router's order is selected in the table; the index
    // past the last peer presses "<Създай нов peer>".
    void choose_peer(int index);

    // The commands the simulator received, without the client's ".tag=" words.
    QList<QStringList> commands() const;

    // The simulator's address and user typed into the connection fields, with
    // `password` (the simulator's when none is given).
    void fill_connection_fields(const std::optional<QString> &password = std::nullopt);

    // The router those fields name, as the settings remember it.
    StoredConnection sim_router() const;

    const RouterSim::Options sim_options;
    IsolatedSettings settings;
    RouterSim sim;
    ModalAnswerer boxes;
    MainWindow w;
};

// The text the QR label's image holds, read back with the real decoder; a null
// text when the label shows no readable symbol or no image of its 360 x 360 size.
QString shown_qr_text(const MainWindow &w);

// What the connection fields show.
struct ConnectionFields {
    QString host;
    int port;
    bool tls;
    QString user;
    bool remember;
    QString password;

    bool operator==(const ConnectionFields &other) const;
};

// Readable QCOMPARE failures.
char *toString(const ConnectionFields &fields);

ConnectionFields shown_fields(const MainWindow &w);

// The texts of a combo box's entries, in order.
QStringList entries(const QComboBox *combo);

// The peer table's entries as the old list named them, in the router's order:
// "name | comment | address | key..." per peer, then "<Създай нов peer>";
// the table's note alone when it has no peers ("Няма peers за този интерфейс").
QStringList peer_entries(const MainWindow &w);
// The router-order index of the peer selected in the table; -1 for none.
int chosen_peer_entry(const MainWindow &w);

// A client just made and shown, neither copied nor saved, given up at the
// question the next way out of it asks, as a user who wants no more of it
// answers; that question, none when there is no such client.
QList<SeenBox> give_up_unkept(WorkflowFixture &f);

// The simulator's peers (demo::peers) with the public key `pub`.
QList<RouterRecord> peers_with_key(const RouterSim &sim, const QString &pub);

// The window's own settings store (in the folder IsolatedSettings set up).
QSettings stored();

// A file's bytes; empty when it cannot be read.
QByteArray read_file(const QString &path);

// The system's text for the error number `error`, as the window shows it.
QString system_error(int error);

// The message boxes more than one flow shows.
namespace box {
inline const SeenBox no_connection{
    QMessageBox::Information, QStringLiteral("Липсва връзка"),
    QStringLiteral("Няма връзка към рутера. Ще бъде генерирана локална конфигурация; peer няма "
                   "да бъде добавен на MikroTik.")};
inline const SeenBox done_local{
    QMessageBox::Information, QStringLiteral("Готово"),
    QStringLiteral("Създадох локална конфигурация и QR (peer не беше добавен - няма връзка).")};
// The same without an address: no QR code, and how to get it.
inline const SeenBox done_local_without_address{
    QMessageBox::Information, QStringLiteral("Няма QR код"),
    QStringLiteral("Създадох ключове и локална конфигурация без адрес (peer не беше добавен - няма връзка), "
                   "затова QR код няма.\nЗа QR кода впишете адреса на клиента в „Назначен Адрес:“ и натиснете "
                   "„ЗАПАЗИ / ОБНОВИ ДАННИ“.")};
inline const SeenBox done_registered{
    QMessageBox::Information, QStringLiteral("Готово"),
    QStringLiteral("Създадох ключове и конфигурация. Peer създаден/наличен в MikroTik.")};
// The final box of a connected generation whose client the router does not
// hold; `why` is what the registration came to.
inline SeenBox not_registered(const QString &why)
{
    return {QMessageBox::Warning, QStringLiteral("Клиентът не е на рутера"),
            QStringLiteral("Създадох ключове и конфигурация, но клиентът не е на рутера. ") + why
                + QStringLiteral("\nЗа да го регистрирате, проверете „Назначен Адрес:“ и натиснете "
                                 "„ЗАПАЗИ / ОБНОВИ ДАННИ“: това създава peer с ключа от полето "
                                 "„Частен ключ (клиент):“.")};
}
inline const SeenBox done_not_registered = not_registered(QStringLiteral("Peer не можа да бъде добавен/намерен."));
// The final box of a connected generation whose registration failed with `error`.
inline SeenBox registration_failed(const QString &error)
{
    return not_registered(QStringLiteral("Неуспешно добавяне/намиране на peer: ") + error);
}
inline const SeenBox no_address_note{
    QMessageBox::Information, QStringLiteral("Бележка"),
    QStringLiteral("Не беше намерен IP адрес, асоцииран с WireGuard интерфейса. Ще генерирам "
                   "ключове, но няма да мога да предложа клиентски IP.")};
inline const SeenBox no_interfaces{
    QMessageBox::Information, QStringLiteral("Няма WG интерфейси"),
    QStringLiteral("На рутера не бяха открити WireGuard интерфейси.")};
inline const SeenBox local_done{
    QMessageBox::Information, QStringLiteral("Готово"),
    QStringLiteral("Локалната конфигурация беше обновена (няма връзка към рутера).")};
inline const SeenBox invalid_key{
    QMessageBox::Critical, QStringLiteral("Грешка"),
    QStringLiteral("Невалиден PrivateKey (очакват се 32 байта, base64).")};
inline const SeenBox created{QMessageBox::Information, QStringLiteral("Успех"),
                             QStringLiteral("Peer-ът беше създаден успешно.")};
inline const SeenBox create_failed{QMessageBox::Critical, QStringLiteral("Грешка"),
                                   QStringLiteral("Не успях да създам peer.")};
inline const SeenBox updated{QMessageBox::Information, QStringLiteral("Успех"),
                             QStringLiteral("Peer-ът беше обновен успешно.")};
// The question of "Нови ключове…" for the peer `named` („name“), which says
// so when the peer's preshared key goes too.
inline SeenBox new_keys(const QString &named, bool loses_psk = false)
{
    return {QMessageBox::Question, QStringLiteral("Нови ключове"),
            QStringLiteral("Peer %1 остава на рутера, но ключът му се сменя с нов.\nУстройството със "
                           "старата конфигурация спира да се свързва, докато не получи новата.%2\nДа "
                           "сменя ли ключовете?")
                .arg(named, loses_psk ? QStringLiteral("\nПредварително споделеният ключ (preshared key) на "
                                                       "peer-а също се премахва, защото новата конфигурация "
                                                       "не го съдържа.")
                                      : QString())};
}
inline SeenBox new_keys_done(const QString &named)
{
    return {QMessageBox::Information, QStringLiteral("Успех"),
            QStringLiteral("Ключовете на peer %1 са сменени. Устройството със старата конфигурация "
                           "няма да се свързва, докато не получи новата.")
                .arg(named)};
}
// The question before the client `named` („name“), just made and neither
// copied nor saved, is dropped.
inline SeenBox unkept_client(const QString &named)
{
    return {QMessageBox::Warning, QStringLiteral("Клиентът не е запазен"),
            QStringLiteral("Конфигурацията на клиента %1 не е нито копирана, нито записана. Частният му "
                           "ключ не съществува никъде другаде: ако продължите, ключът се губи и на "
                           "клиента ще трябват нови ключове.\nВърнете се, за да копирате или запишете "
                           "конфигурацията.")
                .arg(named)};
}
// What the QR label says in place of the code of a configuration without an address.
inline const QString no_address_qr =
    QStringLiteral("Няма QR код: конфигурацията е без адрес (Address) и клиентът не може да се "
                   "свърже с нея. Копирането и записването са изключени, докато в нея няма адрес.");
// ... and of a client the router does not hold.
inline const QString not_registered_qr =
    QStringLiteral("Няма QR код: клиентът не е на рутера и тази конфигурация няма да работи, "
                   "докато не бъде регистриран. Копирането и записването са изключени.");
} // namespace box

// Names and values of the demo router.
namespace demo {
inline const QString iface = QStringLiteral("wg-demo");
inline const QString iface_pub = QStringLiteral("pR6g5Yx2rBSAeQn2YSLTjYBVmcOS6tw6v2vKsUFQrl8=");
inline const QString iface_port = QStringLiteral("13231");
inline const QString iface_addr = QStringLiteral("10.8.0.1/24");
inline const QString peers = QStringLiteral("/interface/wireguard/peers");
inline const QString interfaces = QStringLiteral("/interface/wireguard");
inline const QString addresses = QStringLiteral("/ip/address");
inline const QString ipv6_addresses = QStringLiteral("/ipv6/address");
} // namespace demo

// The reads of an interface's addresses, IPv4 then IPv6, as the window sends them.
inline QList<QStringList> address_reads(const QString &iface)
{
    return {{QStringLiteral("/ip/address/print")},
            {QStringLiteral("/ipv6/address/print"), QStringLiteral("?interface=") + iface,
             QStringLiteral("=.proplist=address,disabled,invalid,link-local")}};
}
