#pragma once

#include "peer_list.h"
#include "peer_ops.h"
#include "router_record.h"
#include "routeros_client.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class BlinkingHyperlinkLabel;
class ClientOutput;
class ConnectionBar;
class InterfaceDetails;
class PeerForm;
class QCloseEvent;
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
enum class GroupAction;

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
    // The user's choice of `peer` (none for a new peer) into the form;
    // whether it is loaded: the user may go back to a client just made.
    bool on_peer_selected(const std::optional<WgPeer> &peer);

    // The peer list's actions on a peer and its status refresh
    // (peer_table_flow.cpp).
    void on_refresh_status();

    // Generation (generate_flow.cpp).
    void on_generate();

    // Save and update (update_flow.cpp).
    void on_update_peer();

    // New keys for the loaded peer (new_keys_flow.cpp).
    void on_new_keys();

    // A client just made and neither copied nor saved is never dropped
    // unasked (keep_flow.cpp).
    // What the desktop session's end lets the window do, as QSessionManager
    // does it: whether it may ask the user, and then let the end go on or stop it.
    struct SessionEnd {
        std::function<bool()> may_interact;
        std::function<void()> release;
        std::function<void()> cancel;
    };
    // The desktop session is ending (a logout): the user is asked about an
    // unkept client while the session allows it, and going back stops the end.
    void on_session_ending(const SessionEnd &session);

    // Configuration display and output (output_flow.cpp).
    QString client_endpoint();
    // `endpoint` empty: the router's public address is read for it.
    void _refresh_conf_and_qr(const QString &private_b64, const QString &address_cidr,
                              const QString &endpoint = QString());

protected:
    // Asks before an unkept client goes with the window.
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void _build_ui();
    QWidget *_build_header();
    void _watch_session_end();
    // True when no unkept client is shown or the user gives it up; the
    // question comes first on every way that would clear or replace one.
    bool _may_drop_client();
    void _load_peer(const std::optional<WgPeer> &peer);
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
    void _on_peer_action(PeerList::Action action, const QList<WgPeer> &peers);
    bool _removal_agreed(const QList<WgPeer> &peers);
    void _act_on_peers(GroupAction action, const QList<WgPeer> &peers);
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
