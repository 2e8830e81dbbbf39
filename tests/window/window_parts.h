#pragma once

// The window's parts, for the tests that drive it, each by the name the
// window gives it: its widgets are found by their object names, as a person
// finds them by their labels, and the state of a widget or of the connection
// is read through its public functions, as it stands when taken.

#include "client_output.h"
#include "connection_bar.h"
#include "main_window.h"
#include "peer_as_read.h"
#include "peer_form.h"
#include "peer_table_model.h"
#include "router_link.h"
#include "router_work.h"

#include <QAbstractButton>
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
        : body_scroll(part<QScrollArea>(w, "body_scroll")),
          header(part<QFrame>(w, "header")),
          header_label(part<QLabel>(w, "header_label")),
          header_close_btn(part<QPushButton>(w, "header_close_btn")),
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
          host_input(part<QLineEdit>(w, "host_input")),
          port_input(part<QSpinBox>(w, "port_input")),
          tls_check(part<QCheckBox>(w, "tls_check")),
          user_input(part<QLineEdit>(w, "user_input")),
          pass_input(part<QLineEdit>(w, "pass_input")),
          remember_check(part<QCheckBox>(w, "remember_check")),
          connect_btn(part<QPushButton>(w, "connect_btn")),
          disconnect_btn(part<QPushButton>(w, "disconnect_btn")),
          host_completer(part<QCompleter>(w, "host_completer")),
          refresh_btn(part<QPushButton>(w, "refresh_btn")),
          iface_combo(part<QComboBox>(w, "iface_combo")),
          iface_name_lbl(part<QLineEdit>(w, "iface_name_lbl")),
          iface_pub_lbl(part<QLineEdit>(w, "iface_pub_lbl")),
          iface_port_lbl(part<QLineEdit>(w, "iface_port_lbl")),
          iface_addr_lbl(part<QLineEdit>(w, "iface_addr_lbl")),
          remembered_routers(part<ConnectionBar>(w, "connection_bar")->remembered_routers()),
          default_host(ConnectionBar::default_host()),
          default_port_no_tls(ConnectionBar::default_port_no_tls),
          default_port_tls(ConnectionBar::default_port_tls),
          router_link(part<RouterLink>(w, "router_link")),
          router_work(&router_link->work()),
          api(router_link->api()),
          api_pool(router_link->pool()),
          interface_name(router_link->interface_name()),
          server_pub(router_link->server_pub()),
          server_port(router_link->server_port()),
          iface_addr(router_link->interface_address()),
          current_peer(as_read(part<PeerForm>(w, "peer_form")->loaded_peer())),
          peer_name(part<QLineEdit>(w, "peer_name")),
          peer_comment(part<QLineEdit>(w, "peer_comment")),
          peer_allowed(part<QLineEdit>(w, "peer_allowed")),
          peer_pub(part<QLineEdit>(w, "peer_pub")),
          peer_client_lbl(part<QLineEdit>(w, "peer_client_lbl")),
          private_key_input(part<QLineEdit>(w, "private_key_input")),
          dns_input(part<QLineEdit>(w, "dns_input")),
          allowed_ips_input(part<QLineEdit>(w, "allowed_ips_input")),
          info_lbl(part<QLabel>(w, "info_lbl")),
          gen_btn(part<QPushButton>(w, "gen_btn")),
          update_btn(part<QPushButton>(w, "update_btn")),
          new_keys_btn(part<QPushButton>(w, "new_keys_btn")),
          client_output(part<ClientOutput>(w, "client_output")),
          clipboard_clear_timer(part<QTimer>(w, "clipboard_clear_timer")),
          qr_redraw_timer(part<QTimer>(w, "qr_redraw_timer")),
          copy_btn(part<QPushButton>(w, "copy_btn")),
          save_btn(part<QPushButton>(w, "save_btn")),
          qr_label(part<QLabel>(w, "qr_label")),
          conf_text(part<QPlainTextEdit>(w, "conf_text"))
    {
    }

    // A part of the window, found by its object name.
    template <typename T>
    static T *part(const MainWindow &w, const char *name)
    {
        T *found = w.findChild<T *>(QLatin1String(name));
        Q_ASSERT(found);
        return found;
    }

    // The frame.
    QScrollArea *body_scroll;
    QFrame *header;
    QLabel *header_label;
    QPushButton *header_close_btn;

    // The peer list.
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

    // The connection bar and the interface details.
    QLineEdit *host_input;
    QSpinBox *port_input;
    QCheckBox *tls_check;
    QLineEdit *user_input;
    QLineEdit *pass_input;
    QCheckBox *remember_check;
    QPushButton *connect_btn;
    QPushButton *disconnect_btn;
    QCompleter *host_completer;
    QPushButton *refresh_btn;
    QComboBox *iface_combo;
    QLineEdit *iface_name_lbl;
    QLineEdit *iface_pub_lbl;
    QLineEdit *iface_port_lbl;
    QLineEdit *iface_addr_lbl;
    QList<StoredConnection> remembered_routers;
    QString default_host;
    int default_port_no_tls;
    int default_port_tls;

    // The connection as it stands when taken; its time-outs are set through router_link.
    RouterLink *router_link;
    RouterWork *router_work;
    std::shared_ptr<RouterApi> api;
    ApiPool *api_pool;
    QString interface_name;
    QString server_pub;
    QString server_port;
    QString iface_addr;

    // The peer form: the loaded peer through its accessor.
    const RouterRecord &current_peer;
    QLineEdit *peer_name;
    QLineEdit *peer_comment;
    QLineEdit *peer_allowed;
    QLineEdit *peer_pub;
    QLineEdit *peer_client_lbl;
    QLineEdit *private_key_input;
    QLineEdit *dns_input;
    QLineEdit *allowed_ips_input;
    QLabel *info_lbl;
    QPushButton *gen_btn;
    QPushButton *update_btn;
    QPushButton *new_keys_btn;

    // The client output.
    ClientOutput *client_output;
    QTimer *clipboard_clear_timer;
    QTimer *qr_redraw_timer;
    QPushButton *copy_btn;
    QPushButton *save_btn;
    QLabel *qr_label;
    QPlainTextEdit *conf_text;
};

// A button's text as the user reads it: without the '&' that marks its mnemonic.
inline QString shown_text(const QAbstractButton *button)
{
    return button->text().remove(QLatin1Char('&'));
}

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
