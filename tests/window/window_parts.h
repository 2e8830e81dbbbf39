#pragma once

// The window's private parts, for the tests that drive it: each one by the
// name the handlers use (a reference, so a test may also set it).

#include "client_output.h"
#include "main_window.h"
#include "peer_table_model.h"
#include "router_work.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>

struct MainWindowParts {
    explicit MainWindowParts(MainWindow &w)
        : api(w.api),
          api_pool(w.api_pool),
          interface_name(w.interface_name),
          server_pub(w.server_pub),
          server_port(w.server_port),
          default_host(w.default_host),
          default_port_no_tls(w.default_port_no_tls),
          default_port_tls(w.default_port_tls),
          settings(w.settings),
          current_peer(w.current_peer),
          remembered_routers(w.remembered_routers),
          iface_addr(w.iface_addr),
          _drag_pos(w._drag_pos),
          _dragging(w._dragging),
          router_timeouts(w.router_timeouts),
          router_work(w.router_work),
          peers_generation(w.peers_generation),
          body_scroll(w.body_scroll),
          header(w.header),
          header_label(w.header_label),
          header_close_btn(w.header_close_btn),
          host_input(w.host_input),
          port_input(w.port_input),
          tls_check(w.tls_check),
          user_input(w.user_input),
          pass_input(w.pass_input),
          remember_check(w.remember_check),
          connect_btn(w.connect_btn),
          disconnect_btn(w.disconnect_btn),
          host_completer(w.host_completer),
          refresh_btn(w.refresh_btn),
          iface_combo(w.iface_combo),
          iface_name_lbl(w.iface_name_lbl),
          iface_pub_lbl(w.iface_pub_lbl),
          iface_port_lbl(w.iface_port_lbl),
          iface_addr_lbl(w.iface_addr_lbl),
          peer_name(w.peer_name),
          peer_comment(w.peer_comment),
          peer_allowed(w.peer_allowed),
          peer_pub(w.peer_pub),
          peer_client_lbl(w.peer_client_lbl),
          private_key_input(w.private_key_input),
          dns_input(w.dns_input),
          allowed_ips_input(w.allowed_ips_input),
          info_lbl(w.info_lbl),
          gen_btn(w.gen_btn),
          update_btn(w.update_btn),
          new_keys_btn(w.new_keys_btn),
          status_timer(part<QTimer>(w, "status_timer")),
          peer_model(part<PeerTableModel>(w, "peer_model")),
          peer_filter(part<PeerFilterModel>(w, "peer_filter")),
          peer_table(part<PeerTableView>(w, "peer_table")),
          peer_filter_input(part<QLineEdit>(w, "peer_filter_input")),
          new_peer_btn(part<QPushButton>(w, "new_peer_btn")),
          enable_peer_action(part<QAction>(w, "enable_peer")),
          disable_peer_action(part<QAction>(w, "disable_peer")),
          remove_peer_action(part<QAction>(w, "remove_peer")),
          copy_key_action(part<QAction>(w, "copy_key")),
          status_note_lbl(part<QLabel>(w, "status_note_lbl")),
          client_output(part<ClientOutput>(w, "client_output")),
          clipboard_clear_timer(part<QTimer>(w, "clipboard_clear_timer")),
          qr_redraw_timer(part<QTimer>(w, "qr_redraw_timer")),
          copy_btn(part<QPushButton>(w, "copy_btn")),
          save_btn(part<QPushButton>(w, "save_btn")),
          qr_label(part<QLabel>(w, "qr_label")),
          conf_text(part<QPlainTextEdit>(w, "conf_text"))
    {
    }

    // A part of the peer list or the client output, found by its object name.
    template <typename T>
    static T *part(const MainWindow &w, const char *name)
    {
        T *found = w.findChild<T *>(QLatin1String(name));
        Q_ASSERT(found);
        return found;
    }

    std::shared_ptr<RouterApi> &api;
    std::shared_ptr<ApiPool> &api_pool;
    QString &interface_name;
    QString &server_pub;
    QString &server_port;
    const QString &default_host;
    const int &default_port_no_tls;
    const int &default_port_tls;
    QSettings &settings;
    RouterRecord &current_peer;
    QList<StoredConnection> &remembered_routers;
    QString &iface_addr;
    std::optional<QPoint> &_drag_pos;
    bool &_dragging;
    Timeouts &router_timeouts;
    RouterWork *&router_work;
    quint64 &peers_generation;
    QScrollArea *&body_scroll;
    QFrame *&header;
    QLabel *&header_label;
    QPushButton *&header_close_btn;
    QLineEdit *&host_input;
    QSpinBox *&port_input;
    QCheckBox *&tls_check;
    QLineEdit *&user_input;
    QLineEdit *&pass_input;
    QCheckBox *&remember_check;
    QPushButton *&connect_btn;
    QPushButton *&disconnect_btn;
    QCompleter *&host_completer;
    QPushButton *&refresh_btn;
    QComboBox *&iface_combo;
    QLineEdit *&iface_name_lbl;
    QLineEdit *&iface_pub_lbl;
    QLineEdit *&iface_port_lbl;
    QLineEdit *&iface_addr_lbl;
    QLineEdit *&peer_name;
    QLineEdit *&peer_comment;
    QLineEdit *&peer_allowed;
    QLineEdit *&peer_pub;
    QLineEdit *&peer_client_lbl;
    QLineEdit *&private_key_input;
    QLineEdit *&dns_input;
    QLineEdit *&allowed_ips_input;
    QLabel *&info_lbl;
    QPushButton *&gen_btn;
    QPushButton *&update_btn;
    QPushButton *&new_keys_btn;

    // The peer list owns these; a test reaches them by their names.
    QTimer *status_timer;
    PeerTableModel *peer_model;
    PeerFilterModel *peer_filter;
    PeerTableView *peer_table;
    QLineEdit *peer_filter_input;
    QPushButton *new_peer_btn;
    QAction *enable_peer_action;
    QAction *disable_peer_action;
    QAction *remove_peer_action;
    QAction *copy_key_action;
    QLabel *status_note_lbl;

    // The client output owns these: its state through its public functions.
    ClientOutput *client_output;
    QTimer *clipboard_clear_timer;
    QTimer *qr_redraw_timer;
    QPushButton *copy_btn;
    QPushButton *save_btn;
    QLabel *qr_label;
    QPlainTextEdit *conf_text;
};

// The parts of `w`.
inline MainWindowParts parts(MainWindow &w)
{
    return MainWindowParts(w);
}

// A test that only reads may hold the window as const.
inline MainWindowParts parts(const MainWindow &w)
{
    return MainWindowParts(const_cast<MainWindow &>(w));
}
