/*
 * Shows the chosen interface's name, public key, port and address in fields made by
 * read_only_field, grouped in a box with a form layout. The name, key and port are set and cleared
 * together, apart from the address, so each group can change on its own. says_no_address checks
 * the address field against the same placeholder that show_address writes.
 */
#include "interface_details.h"

#include "named.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QString or_missing(const QString &text)
{
    // Only an empty name or key gets the placeholder; the port is shown as given, empty or not.
    return text.isEmpty() ? InterfaceDetails::tr("<липсва>") : text;
}

QString no_address_text()
{
    return InterfaceDetails::tr("<не е намерен адрес>");
}

} // namespace

InterfaceDetails::InterfaceDetails(QWidget *parent) : QWidget(parent)
{
    // The box sits in the window's column as if laid out there.
    auto *column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("interface_details_layout"));
    column->setContentsMargins(0, 0, 0, 0);
    auto *box = new QGroupBox(tr("Детайли за интерфейса"));
    box->setObjectName(QStringLiteral("iface_box"));
    column->addWidget(box);
    auto *form = new QFormLayout(box);
    form->setObjectName(QStringLiteral("form_iface"));
    // Each field gets its object name and a labelled row, and the pointer is kept in its member.
    const auto add_field = [form](const QString &label, const char *name) {
        QLineEdit *field = read_only_field(name);
        form->addRow(label, field);
        return field;
    };
    name_field = add_field(tr("Име:"), "iface_name_lbl");
    key_field = add_field(tr("Публичен ключ (server):"), "iface_pub_lbl");
    port_field = add_field(tr("Порт WG интерфейс:"), "iface_port_lbl");
    address_field = add_field(tr("Адрес:"), "iface_addr_lbl");
    // Both families at their longest, whole; in a narrow column the label goes above.
    address_field->setMinimumWidth(address_field->fontMetrics().horizontalAdvance(QStringLiteral(
                                       "255.255.255.254/31, ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe/127"))
                                   + 16);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
}

void InterfaceDetails::show_interface(const QString &name, const QString &public_key, const QString &port)
{
    name_field->setText(or_missing(name));
    key_field->setText(or_missing(public_key));
    port_field->setText(port);
}

void InterfaceDetails::clear_interface()
{
    name_field->clear();
    key_field->clear();
    port_field->clear();
}

void InterfaceDetails::show_address(const std::optional<QString> &address)
{
    // std::nullopt shows the placeholder, but an empty string that is present shows an empty
    // field.
    address_field->setText(address ? *address : no_address_text());
}

void InterfaceDetails::clear_address()
{
    address_field->clear();
}

bool InterfaceDetails::says_no_address() const
{
    // After clear_address the field is empty, so this returns false.
    return address_field->text() == no_address_text();
}
