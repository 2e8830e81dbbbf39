#include "refusal_box.h"

#include "main_window.h"

#include <QMessageBox>

namespace {

// The refused field, as a sentence starts with it.
QString field_word(PeerRefusal::Field field)
{
    switch (field) {
    case PeerRefusal::Field::Name:
        return MainWindow::tr("Името");
    case PeerRefusal::Field::Comment:
        return MainWindow::tr("Коментарът");
    case PeerRefusal::Field::Dns:
        return MainWindow::tr("Полето DNS");
    case PeerRefusal::Field::Address:
        break;
    }
    return MainWindow::tr("Адресът");
}

// Why, in a sentence of its own.
QString reason_text(const PeerRefusal &refusal, const QString &iface)
{
    using Reason = PeerRefusal::Reason;
    switch (refusal.reason) {
    case Reason::None:
    case Reason::NameTaken:
        break;
    case Reason::ControlCharacter:
        return MainWindow::tr("%1 съдържа контролен знак или нов ред (%2), които не са позволени.")
            .arg(field_word(refusal.field), refusal.value);
    case Reason::TooLong:
        return MainWindow::tr("%1 надхвърля %2 знака.").arg(field_word(refusal.field)).arg(refusal.limit);
    case Reason::SeparatorInName:
        return MainWindow::tr("Името „%1“ съдържа „%2“, който на този рутер отделя името в коментара.")
            .arg(refusal.value, refusal.network);
    case Reason::NotAnAddress:
        return MainWindow::tr("„%1“ не е IPv4 или IPv6 адрес или мрежа.").arg(refusal.value);
    case Reason::NotDnsServer:
        return MainWindow::tr("„%1“ в полето DNS не е IPv4 или IPv6 адрес.").arg(refusal.value);
    case Reason::NoSuchFamily:
        return MainWindow::tr("Адресът %1 е от семейство, от което интерфейсът %2 няма адрес.")
            .arg(refusal.value, iface);
    case Reason::WrongPrefix:
        return MainWindow::tr("Адресът %1 е с префикс, различен от този на подмрежата %2 и от този на хост.")
            .arg(refusal.value, refusal.subnet);
    case Reason::OutsideSubnet:
        return MainWindow::tr("Адресът %1 не е в подмрежата %2 на интерфейса %3.")
            .arg(refusal.value, refusal.subnet, iface);
    case Reason::NetworkAddress:
        return MainWindow::tr("Адресът %1 е адресът на мрежата %2, а не на клиент.").arg(refusal.value, refusal.subnet);
    case Reason::BroadcastAddress:
        return MainWindow::tr("Адресът %1 е (или съдържа) broadcast адреса на мрежата %2, а не на клиент.")
            .arg(refusal.value, refusal.subnet);
    case Reason::RouterAddress:
        return MainWindow::tr("Адресът %1 е (или съдържа) собствения адрес на рутера в %2.")
            .arg(refusal.value, refusal.subnet);
    case Reason::HeldByPeer:
        return MainWindow::tr("Адресът %1 вече е на peer „%2“.").arg(refusal.value, refusal.other);
    case Reason::RoutedByPeer:
        return MainWindow::tr("Адресът %1 се припокрива с %2, която peer „%3“ маршрутизира.")
            .arg(refusal.value, refusal.network, refusal.other);
    case Reason::SecondHost:
        return MainWindow::tr("Адресът %1 е втори адрес на клиента в %2: клиентът има по един адрес от всяко "
                              "семейство (IPv4 и IPv6).")
            .arg(refusal.value, refusal.subnet);
    }
    return QString();
}

} // namespace

void show_refusal(QWidget *parent, const PeerRefusal &refusal, const QString &iface)
{
    if (refusal.reason == PeerRefusal::Reason::NameTaken) {
        QMessageBox::warning(parent, MainWindow::tr("Заето име"),
                             MainWindow::tr("На интерфейса %1 вече има peer с име „%2“. Изберете друго "
                                            "име; нищо не беше изпратено към рутера.")
                                 .arg(iface, refusal.value));
        return;
    }
    const bool address = refusal.field == PeerRefusal::Field::Address;
    QMessageBox::warning(parent, address ? MainWindow::tr("Неприет адрес") : MainWindow::tr("Неприета стойност"),
                         MainWindow::tr("%1\nНищо не беше изпратено към рутера.").arg(reason_text(refusal, iface)));
}
