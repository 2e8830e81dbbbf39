#pragma once

#include "peer_list.h"
#include "peer_ops.h"
#include "router_record.h"
#include "routeros_client.h"
#include "stored_settings.h"

#include <QPoint>
#include <QSettings>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class BlinkingHyperlinkLabel;
class ClientOutput;
class QCheckBox;
class QComboBox;
class QCompleter;
class QFrame;
class QLabel;
class QLineEdit;
class QModelIndex;
class QMouseEvent;
class QPushButton;
class QScrollArea;
class QSpinBox;
class RouterWork;
struct ConfigOptions;
struct CredentialResult;
struct RekeyResult;
struct PeerFields;
struct SaveRequest;
struct SaveResult;

// The only window, a thin view: its handlers turn what the user typed into
// calls of the core's use cases, and their results into message boxes and
// field changes. The handlers live one file per workflow beside this one.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    bool eventFilter(QObject *source, QEvent *event) override;
    // The size that shows every widget without scrolling.
    QSize sizeHint() const override;

    // Shell (main_window.cpp).
    void _on_key_fields_changed();
    static std::optional<QString> _compose_comment(const QString &base_comment,
                                                   const QString &addr_cidr);

    // Connect flow and remembered settings (connect_flow.cpp).
    void on_tls_toggled(bool checked);
    void on_connect();
    // Ends the connection and empties everything the router filled in.
    void on_disconnect();
    // Fills the connection fields with a remembered router, its password from the credential store.
    void on_router_chosen(const QModelIndex &index);
    void load_settings();
    // The credential store's answer to the password's keeping or removal.
    CredentialResult save_settings();

    // Browsing (browse_flow.cpp).
    // Reads the interfaces and the chosen one's peers anew: everything the
    // router filled in starts again on the first interface.
    void on_refresh_all();
    // "Обнови": the interfaces and the chosen interface's peers read again
    // into what the window shows, the form and the selection kept; a full
    // reload only when the chosen interface is gone.
    void on_refresh();
    void _clear_peers_ui();
    void on_iface_changed(int idx);
    void populate_peers_for_iface(const QString &iface_name);
    // Loads `peer` into the form; none for a new peer.
    void on_peer_selected(const std::optional<RouterRecord> &peer);
    // What the router keeps of `peer`'s client, on one line; empty for none
    // (an empty record clears it).
    void _show_client_on_router(const RouterRecord &peer);

    // The peer list's actions on a peer and its status refresh
    // (peer_table_flow.cpp).
    void on_refresh_status();

    // Generation (generate_flow.cpp).
    void on_generate();

    // Save and update (update_flow.cpp).
    void on_update_peer();

    // New keys for the loaded peer (new_keys_flow.cpp).
    void on_new_keys();

    // Configuration display and output (output_flow.cpp).
    QString client_endpoint();
    // `endpoint` empty: the router's public address is read for it.
    void _refresh_conf_and_qr(const QString &private_b64, const QString &address_cidr,
                              const QString &endpoint = QString());

private:
    // Tests reach the parts below through it (tests/window/window_parts.h).
    friend struct MainWindowParts;

    void _build_ui();
    QSize _size_on_screen() const;
    void _fit_to_screen();
    void _grow_to_content();
    void _header_mouse_press(QMouseEvent *event);
    void _header_mouse_move(QMouseEvent *event);
    void _offer_remembered_routers();
    void _select_peer_after_reload(const RouterRecord &peer);
    void _show_interfaces(const RouterRead<QList<RouterRecord>> &interfaces);
    bool _show_iface_details(const RouterRecord &iface);
    void _read_iface_address(const QString &iface_name, bool said_missing);
    SaveRequest _save_request() const;
    PeerFields _form_fields() const;
    void _show_saved(const SaveRequest &request, const SaveResult &saved);
    void _show_refreshed_locally(const SaveRequest &request, const SaveResult &saved);
    void _follow_restored_peer(const RouterRecord &old_peer, const RouterRecord &restored);
    void _show_rekeyed(const RouterRecord &old_peer, const RekeyResult &rekeyed);
    ConfigOptions _conf_options() const;
    void _sync_table_selection();
    void _on_peer_action(PeerList::Action action, const RouterRecord &peer);
    void _switch_peer(const RouterRecord &peer, bool disabled);
    void _remove_peer(const RouterRecord &peer);
    void _status_tick();

    // The host field's list: a router's host completes the field, its place
    // in `remembered_routers` tells which router was chosen.
    static constexpr int remembered_host_role = Qt::UserRole;
    static constexpr int remembered_index_role = Qt::UserRole + 1;

    // State.
    std::shared_ptr<RouterApi> api; // connected exactly when set
    std::shared_ptr<ApiPool> api_pool;
    QString interface_name;
    QString server_pub;
    QString server_port;
    const QString default_host;
    const int default_port_no_tls;
    const int default_port_tls;
    QSettings settings;
    RouterRecord current_peer;
    QList<StoredConnection> remembered_routers; // most recent first, as the host field offers them
    QString iface_addr;
    std::optional<QPoint> _drag_pos;
    bool _dragging;
    Timeouts router_timeouts; // the connection's bounds live here so tests can shorten them
    RouterWork *router_work; // the connection lives on its thread
    // Counts the fills of the peer table (and the connections): a status read
    // that answers for an earlier one is dropped.
    quint64 peers_generation = 0;
    bool status_in_flight = false;
    QMetaObject::Connection focus_follower; // the application's focus changes, scrolled into view

    // Widgets.
    QScrollArea *body_scroll = nullptr; // everything below the header
    QFrame *header = nullptr;
    QLabel *header_label = nullptr;
    QPushButton *header_close_btn = nullptr;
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
    PeerList *peer_list = nullptr; // the chosen interface's peers
    QLineEdit *iface_name_lbl = nullptr;
    QLineEdit *iface_pub_lbl = nullptr;
    QLineEdit *iface_port_lbl = nullptr;
    QLineEdit *iface_addr_lbl = nullptr;
    QLineEdit *peer_name = nullptr;
    QLineEdit *peer_comment = nullptr;
    QLineEdit *peer_allowed = nullptr;
    QLineEdit *peer_pub = nullptr;
    QLineEdit *peer_client_lbl = nullptr;
    QLineEdit *private_key_input = nullptr;
    QLineEdit *dns_input = nullptr;
    QLineEdit *allowed_ips_input = nullptr;
    QLabel *info_lbl = nullptr;
    QPushButton *gen_btn = nullptr;
    QPushButton *update_btn = nullptr;
    QPushButton *new_keys_btn = nullptr;
    ClientOutput *client_output = nullptr; // the configuration, its QR code, copy and save
};
