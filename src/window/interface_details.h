#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;

// What the chosen interface is: its name, public key, port and address, in
// read-only fields that can still be selected and copied.
class InterfaceDetails : public QWidget {
    Q_OBJECT

public:
    explicit InterfaceDetails(QWidget *parent = nullptr);

    // "<липсва>" for a name or key the router did not give.
    void show_interface(const QString &name, const QString &public_key, const QString &port);
    // The name, key and port emptied; the address stays.
    void clear_interface();
    // None: the interface has no address, and the field says so.
    void show_address(const std::optional<QString> &address);
    void clear_address();
    // The field says that the interface has no address.
    bool says_no_address() const;

private:
    QLineEdit *name_field = nullptr;
    QLineEdit *key_field = nullptr;
    QLineEdit *port_field = nullptr;
    QLineEdit *address_field = nullptr;
};
