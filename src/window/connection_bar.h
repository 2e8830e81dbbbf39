#pragma once

#include "peer_values.h"
#include "stored_settings.h"

#include <QList>
#include <QSettings>
#include <QString>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QCompleter;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QSpinBox;
struct CredentialResult;

// The router to connect to and the interface to work on: host, port, TLS,
// user, password and "Запомни", the routers remembered in the settings
// (offered by the host field), the connect, disconnect and refresh buttons,
// and the router's interfaces. It connects nothing itself: its buttons are
// signals, and the window tells it how the connection stands.
class ConnectionBar : public QWidget {
    Q_OBJECT

public:
    // How the buttons stand.
    enum class State {
        Disconnected, // connect offered
        Connecting,   // a press under way
        Connected,    // disconnect and refresh offered
        RetryWaiting, // a retry waits: nothing offered meanwhile
    };

    static constexpr int default_port_no_tls = 8728;
    static constexpr int default_port_tls = 8729;
    static QString default_host();

    explicit ConnectionBar(QWidget *parent = nullptr);

    // What was typed: the host and user trimmed, the password as it is.
    StoredConnection typed() const;
    // The most recent connection into the fields and the remembered routers
    // into the host field's list; the credential store's password follows
    // when the store answers.
    void load_settings();
    // What was typed becomes the most recent connection and heads the
    // remembered routers; the credential store's answer for its password.
    CredentialResult remember_typed();
    // Most recent first, as the host field offers them.
    const QList<StoredConnection> &remembered_routers() const { return routers; }

    void show_state(State state);
    // Leaves the password in its field only when it is remembered.
    void drop_unremembered_password();
    // A note at the connect button that goes by itself.
    void show_note(const QString &text);

    // No interfaces: the list empty and disabled.
    void clear_interfaces();
    // The router's interfaces, `chosen` the current one; no choice is told.
    void show_interfaces(const QList<WgInterface> &interfaces, int chosen);
    // The interface of entry `index`, none for no entry.
    std::optional<WgInterface> interface_at(int index) const;
    std::optional<WgInterface> chosen_interface() const;
    // The entry of the interface `name` current again, told to no one: a
    // choice the window took back.
    void show_chosen(const QString &name);

    bool eventFilter(QObject *source, QEvent *event) override;

signals:
    void connect_requested();
    void disconnect_requested();
    void refresh_requested();
    // The user chose the interface of entry `index`.
    void interface_chosen(int index);

private:
    void _on_tls_toggled(bool checked);
    void _offer_remembered_routers();
    void _on_router_chosen(const QModelIndex &index);

    // The host field's list: a router's host completes the field, its place
    // in `routers` tells which router was chosen.
    static constexpr int remembered_host_role = Qt::UserRole;
    static constexpr int remembered_index_role = Qt::UserRole + 1;

    QSettings settings;
    QList<StoredConnection> routers;
    State state = State::Disconnected;
    QLineEdit *host_input = nullptr;
    QSpinBox *port_input = nullptr;
    QCheckBox *tls_check = nullptr;
    QLineEdit *user_input = nullptr;
    QLineEdit *pass_input = nullptr;
    QCheckBox *remember_check = nullptr;
    QPushButton *connect_btn = nullptr;
    QPushButton *disconnect_btn = nullptr;
    QCompleter *host_completer = nullptr; // offers the remembered routers
    QPushButton *refresh_btn = nullptr;
    QComboBox *iface_combo = nullptr;
};

Q_DECLARE_METATYPE(WgInterface)
