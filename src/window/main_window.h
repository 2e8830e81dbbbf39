#pragma once

#include "peer_list.h"
#include "peer_ops.h"
#include "router_record.h"
#include "routeros_client.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class BlinkingHyperlinkLabel;
class ClientOutput;
class ConnectionBar;
class InterfaceDetails;
class PeerForm;
class QFrame;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QMoveEvent;
class QPushButton;
class QResizeEvent;
class QScrollArea;
class QSplitter;
class QTimer;
class RouterLink;
struct RekeyResult;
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
    // The size the window opens at where nothing is remembered.
    QSize sizeHint() const override;

    // Shell (main_window.cpp).
    static std::optional<QString> _compose_comment(const QString &base_comment,
                                                   const QString &addr_cidr);

    // Connect flow (connect_flow.cpp).
    void on_connect();
    // Ends the connection and empties everything the router filled in.
    void on_disconnect();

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
    void on_peer_selected(const std::optional<WgPeer> &peer);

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

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void _build_ui();
    QWidget *_build_header();
    QSize _size_on_screen() const;
    void _fit_to_screen();
    // Layout remembered between runs (main_window.cpp).
    void _restore_layout();
    void _save_layout();
    void _layout_changed();
    void _toggle_maximised();
    void _show_window_state();
    // After a configuration is shown: its QR code and text in view.
    void _bring_output_into_view();
    void _header_mouse_press(QMouseEvent *event);
    void _header_mouse_move(QMouseEvent *event);
    void _select_peer_after_reload(const QString &public_key);
    void _show_interfaces(const RouterRead<QList<WgInterface>> &interfaces);
    bool _show_iface_details(const WgInterface &iface);
    void _read_iface_address(const QString &iface_name, bool said_missing);
    SaveRequest _save_request() const;
    void _show_saved(const SaveRequest &request, const SaveResult &saved);
    void _show_refreshed_locally(const SaveRequest &request, const SaveResult &saved);
    void _follow_restored_peer(const WgPeer &old_peer, const WgPeer &restored);
    void _show_rekeyed(const WgPeer &old_peer, const RekeyResult &rekeyed);
    void _sync_table_selection();
    void _on_peer_action(PeerList::Action action, const WgPeer &peer);
    void _switch_peer(const WgPeer &peer, bool disabled);
    void _remove_peer(const WgPeer &peer);
    void _status_tick();

    // State.
    std::optional<QPoint> _drag_pos;
    bool _dragging;
    RouterLink *router_link; // the connection, its thread and the interface chosen on it
    QMetaObject::Connection focus_follower; // the application's focus changes, scrolled into view

    // Widgets.
    QScrollArea *body_scroll = nullptr; // everything below the header
    QFrame *header = nullptr;
    QLabel *header_label = nullptr;
    QPushButton *header_close_btn = nullptr;
    QPushButton *header_minimise_btn = nullptr;
    QPushButton *header_maximise_btn = nullptr;
    QSplitter *main_splitter = nullptr; // the peer list above, the form and its output below
    QScrollArea *form_scroll = nullptr; // the form's column beside the output
    QWidget *size_grip = nullptr;
    QTimer *layout_save_timer = nullptr; // the layout written once its changes pause
    ConnectionBar *connection_bar = nullptr;
    PeerList *peer_list = nullptr; // the chosen interface's peers
    InterfaceDetails *interface_details = nullptr;
    PeerForm *peer_form = nullptr; // the loaded peer and its configuration's options
    ClientOutput *client_output = nullptr; // the configuration, its QR code, copy and save
};
