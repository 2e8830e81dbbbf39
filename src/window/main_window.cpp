#include "main_window.h"

#include "address.h"
#include "banner.h"
#include "blinking_hyperlink_label.h"
#include "client_output.h"
#include "header_widgets.h"
#include "router_work.h"
#include "stored_settings.h"

#include <QAccessible>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Every item gets its name as object name, so tests and style sheets find it.
template <class T>
T *named(T *object, const char *name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

// A widget with the property "decorative" only decorates, as the banner's dot
// does: screen readers skip it as filler instead of announcing an empty label.
// The main window, a plain widget to Qt, is announced as a window with its title.
QAccessibleInterface *window_accessible(const QString &, QObject *object)
{
    if (auto *window = qobject_cast<MainWindow *>(object))
        return new QAccessibleWidget(window, QAccessible::Window);
    if (object->isWidgetType() && object->property("decorative").toBool())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Whitespace);
    return nullptr;
}

// A label that names `field` for screen readers and keyboard users.
QLabel *label_for(const QString &text, QWidget *field)
{
    auto *label = new QLabel(text);
    label->setBuddy(field);
    return label;
}

} // namespace

MainWindow::MainWindow()
    : QWidget(nullptr),
      server_port(QStringLiteral("51820")),
      default_host(QStringLiteral("192.168.5.1")),
      default_port_no_tls(8728),
      default_port_tls(8729),
      settings(program_settings()),
      _dragging(false),
      router_work(new RouterWork(this))
{
    // Before anything asks for the window's own interface, which Qt then keeps.
    static const bool roles_known = (QAccessible::installFactory(window_accessible), true);
    Q_UNUSED(roles_known)
    setWindowTitle(tr("Peerloom | Powered by Kestova"));
    // The header below is the title bar.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    _build_ui();
    // Not on the close button, the first in Tab order, where a stray Space ends the program.
    host_input->setFocus();
    _fit_to_screen();
    try {
        load_settings();
    } catch (...) {
        // Remembered settings are a convenience; the window works without them.
    }
}

MainWindow::~MainWindow()
{
    // QWidget's own destructor still moves the focus, after this window's
    // members are gone.
    disconnect(focus_follower);
    // The connection goes where it was made.
    router_work->finish([this] {
        api.reset();
        api_pool.reset();
    });
}

void MainWindow::_build_ui()
{
    auto *outer_layout = named(new QVBoxLayout(this), "outer_layout");
    outer_layout->setContentsMargins(8, 8, 8, 8);

    auto *container = named(new QFrame, "container");
    container->setFrameShape(QFrame::StyledPanel);
    container->setStyleSheet(QStringLiteral(
        "QFrame { border: 2px solid #bdbdbd; border-radius: 6px; background: #ffffff; }"));
    outer_layout->addWidget(container);
    auto *container_layout = named(new QVBoxLayout(container), "container_layout");
    container_layout->setContentsMargins(10, 10, 10, 10);

    // Header: the title bar of the frameless window.
    auto *header_frame = named(
        new HeaderFrame([this](QMouseEvent *event) { _header_mouse_press(event); },
                        [this](QMouseEvent *event) { _header_mouse_move(event); }),
        "header");
    header_frame->setFrameShape(QFrame::StyledPanel);
    header_frame->setStyleSheet(
        QStringLiteral("background: #f6f6f6; border: 1px solid #bbb; padding: 6px;"));
    auto *header_layout = named(new QHBoxLayout(header_frame), "header_layout");
    header_layout->setContentsMargins(8, 4, 8, 4);
    auto *title_label = named(
        new HeaderLabel([this](QMouseEvent *event) { _header_mouse_press(event); },
                        [this](QMouseEvent *event) { _header_mouse_move(event); }),
        "header_label");
    title_label->setText(tr("PEERLOOM | POWERED BY KESTOVA"));
    title_label->setStyleSheet(QStringLiteral("font-weight: bold; color: #222;"));
    header_layout->addWidget(title_label);
    header_layout->addStretch();
    auto *close_btn = named(new QPushButton(tr("ЗАТВОРИ")), "header_close_btn");
    close_btn->setFixedSize(80, 28);
    close_btn->setToolTip(tr("Затвори приложението"));
    close_btn->setStyleSheet(QStringLiteral(
        "QPushButton { background:#e6e6e6; border:1px solid #b0b0b0; padding:4px; } "
        "QPushButton:hover { background:#f2dede; }"));
    header_layout->addWidget(close_btn);
    connect(close_btn, &QPushButton::clicked, this, &QWidget::close);
    header_frame->installEventFilter(this);
    title_label->installEventFilter(this);
    header = header_frame;
    header_label = title_label;
    header_close_btn = close_btn;
    container_layout->addWidget(header);

    // Below the header, the body scrolls when the screen is smaller than the
    // window wants, so the header and its close button always stay in view.
    body_scroll = named(new QScrollArea, "body_scroll");
    body_scroll->setFrameShape(QFrame::NoFrame);
    body_scroll->setStyleSheet(QStringLiteral("QScrollArea { border: none; background: transparent; }"));
    body_scroll->setWidgetResizable(true);
    body_scroll->setFocusPolicy(Qt::NoFocus); // Tab goes to the controls, which it scrolls into view
    body_scroll->viewport()->setAutoFillBackground(false);
    auto *body = named(new QWidget, "body");
    auto *body_layout = named(new QVBoxLayout(body), "body_layout");
    body_layout->setContentsMargins(0, 0, 0, 0);
    body_scroll->setWidget(body);
    body->installEventFilter(this); // its layout requests resize the window
    container_layout->addWidget(body_scroll, 1);

    // Connection row.
    auto *conn_row = named(new QHBoxLayout, "conn_row");
    host_input = named(new QLineEdit(default_host), "host_input");
    host_input->setPlaceholderText(tr("IP/хост на рутера"));
    // The routers connected to before, matched by any part of the host; the
    // list shows each with its port and user, and Down opens it whole.
    host_completer = named(new QCompleter(new QStandardItemModel(host_input), host_input), "host_completer");
    host_completer->setCompletionRole(remembered_host_role);
    host_completer->setCaseSensitivity(Qt::CaseInsensitive);
    host_completer->setFilterMode(Qt::MatchContains);
    host_input->setCompleter(host_completer);
    connect(host_completer, QOverload<const QModelIndex &>::of(&QCompleter::activated), this,
            &MainWindow::on_router_chosen);
    host_input->installEventFilter(this);
    conn_row->addWidget(label_for(tr("Хост:"), host_input));
    conn_row->addWidget(host_input, 1);
    port_input = named(new QSpinBox, "port_input");
    conn_row->addWidget(label_for(tr("Порт:"), port_input));
    port_input->setRange(1, 65535);
    port_input->setValue(default_port_no_tls);
    port_input->setMaximumWidth(120);
    conn_row->addWidget(port_input);
    tls_check = named(new QCheckBox(tr("TLS")), "tls_check");
    tls_check->setToolTip(tr("Използвай TLS (обичайно порт 8729)"));
    conn_row->addWidget(tls_check);
    connect(tls_check, &QCheckBox::toggled, this, &MainWindow::on_tls_toggled);
    user_input = named(new QLineEdit(QStringLiteral("admin")), "user_input");
    user_input->setMaximumWidth(200);
    conn_row->addWidget(label_for(tr("Потребител:"), user_input));
    conn_row->addWidget(user_input);
    pass_input = named(new QLineEdit, "pass_input");
    conn_row->addWidget(label_for(tr("Парола:"), pass_input));
    pass_input->setEchoMode(QLineEdit::Password);
    pass_input->setMaximumWidth(240);
    conn_row->addWidget(pass_input);
    remember_check = named(new QCheckBox(tr("Запомни")), "remember_check");
    remember_check->setToolTip(tr(
        "Запомня и паролата в хранилището за пароли на системата, за следващото стартиране. "
        "Хостът, портът, потребителят и TLS се запомнят винаги."));
    remember_check->setMaximumWidth(120);
    conn_row->addWidget(remember_check);
    connect_btn = named(new QPushButton(tr("Свържи се")), "connect_btn");
    conn_row->addWidget(connect_btn);
    connect(connect_btn, &QPushButton::clicked, this, &MainWindow::on_connect);
    disconnect_btn = named(new QPushButton(tr("Прекъсни")), "disconnect_btn");
    disconnect_btn->setToolTip(tr("Прекъсни връзката с рутера, за да избереш друг"));
    disconnect_btn->setEnabled(false);
    conn_row->addWidget(disconnect_btn);
    connect(disconnect_btn, &QPushButton::clicked, this, &MainWindow::on_disconnect);
    // Enter in the password connects as the button does, and not while the button is disabled.
    connect(pass_input, &QLineEdit::returnPressed, connect_btn, &QPushButton::click);
    refresh_btn = named(new QPushButton(tr("Обнови")), "refresh_btn");
    refresh_btn->setEnabled(false);
    conn_row->addWidget(refresh_btn);
    connect(refresh_btn, &QPushButton::clicked, this, &MainWindow::on_refresh);
    body_layout->addLayout(conn_row);

    // Interface and peer choice. Both lists are empty here, so connecting fires nothing.
    auto *iface_row = named(new QHBoxLayout, "iface_row");
    iface_combo = named(new QComboBox, "iface_combo");
    iface_combo->setEnabled(false);
    iface_row->addWidget(label_for(tr("WireGuard интерфейс:"), iface_combo));
    iface_row->addWidget(iface_combo, 1);
    connect(iface_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainWindow::on_iface_changed);
    body_layout->addLayout(iface_row);

    peer_list = named(new PeerList, "peer_list");
    body_layout->addWidget(peer_list);
    connect(peer_list, &PeerList::peer_chosen, this, [this](const RouterRecord &peer) {
        on_peer_selected(peer.isEmpty() ? std::nullopt : std::optional<RouterRecord>(peer));
    });
    connect(peer_list, &PeerList::action_requested, this, &MainWindow::_on_peer_action);
    connect(peer_list, &PeerList::refresh_due, this, &MainWindow::_status_tick);

    // Interface details: read-only so they can still be selected and copied.
    auto *iface_box = named(new QGroupBox(tr("Детайли за интерфейса")), "iface_box");
    auto *form_iface = named(new QFormLayout(iface_box), "form_iface");
    auto read_only_field = [](const char *name) {
        auto *field = named(new QLineEdit, name);
        field->setReadOnly(true);
        return field;
    };
    iface_name_lbl = read_only_field("iface_name_lbl");
    form_iface->addRow(tr("Име:"), iface_name_lbl);
    iface_pub_lbl = read_only_field("iface_pub_lbl");
    form_iface->addRow(tr("Публичен ключ (server):"), iface_pub_lbl);
    iface_port_lbl = read_only_field("iface_port_lbl");
    form_iface->addRow(tr("Порт WG интерфейс:"), iface_port_lbl);
    iface_addr_lbl = read_only_field("iface_addr_lbl");
    form_iface->addRow(tr("Адрес:"), iface_addr_lbl);
    body_layout->addWidget(iface_box);

    // Banner.
    auto *donation_frame = named(new QFrame, "donation_frame");
    donation_frame->setFrameShape(QFrame::StyledPanel);
    donation_frame->setStyleSheet(QStringLiteral("background: #fafdf9; border: 1px solid #bbb;"));
    auto *df_layout = named(new QHBoxLayout(donation_frame), "df_layout");
    df_layout->setContentsMargins(12, 4, 12, 4);
    auto *badge = named(new QLabel, "badge");
    badge->setProperty("decorative", true);
    badge->setFixedSize(10, 10);
    badge->setStyleSheet(QStringLiteral("background: #2ca02c; border-radius: 5px;"));
    df_layout->addWidget(badge, 0, Qt::AlignVCenter);
    df_layout->addSpacing(8);
    auto *donation_lbl =
        named(new BlinkingHyperlinkLabel(banner::text(), banner::web_page), "donation_lbl");
    donation_lbl->setToolTip(tr("Кликни за дарение"));
    // Starts in the default colour; the label's timer brings the colours in.
    donation_lbl->setStyleSheet(QStringLiteral("font-weight: bold;"));
    df_layout->addWidget(donation_lbl);
    df_layout->addStretch();
    body_layout->addWidget(donation_frame);

    // Middle: the peer's fields on the left, the configuration options on the right.
    auto *mid = named(new QHBoxLayout, "mid");
    auto *left = named(new QVBoxLayout, "left");
    auto *client_panel_lbl =
        named(new QLabel(tr("КЛИЕНТСКИ ПАНЕЛ ЗА ПОТРЕБИТЕЛИ (PEER):")),
              "client_panel_lbl");
    client_panel_lbl->setIndent(8);
    client_panel_lbl->setStyleSheet(QStringLiteral("font-weight: bold; color: #111;"));
    // The right column is taller; its extra height belongs to the peer box, not the caption.
    client_panel_lbl->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    left->addWidget(client_panel_lbl);
    auto *peer_box =
        named(new QGroupBox(tr("Генериран Потребител (peer)")), "peer_box");
    auto *form_peer = named(new QFormLayout(peer_box), "form_peer");
    peer_name = named(new QLineEdit, "peer_name");
    form_peer->addRow(tr("Име (name):"), peer_name);
    peer_comment = named(new QLineEdit, "peer_comment");
    form_peer->addRow(tr("Коментар / Бележка:"), peer_comment);
    peer_allowed = named(new QLineEdit, "peer_allowed");
    form_peer->addRow(tr("Назначен Адрес:"), peer_allowed);
    peer_pub = read_only_field("peer_pub");
    form_peer->addRow(tr("Публичен ключ (клиент):"), peer_pub);
    peer_client_lbl = read_only_field("peer_client_lbl");
    form_peer->addRow(tr("Клиентът на рутера:"), peer_client_lbl);
    left->addWidget(peer_box);
    mid->addLayout(left, 1);

    auto *right = named(new QVBoxLayout, "right");
    auto *opts_box = named(new QGroupBox(tr("Опции за .conf")), "opts_box");
    auto *form_opts = named(new QFormLayout(opts_box), "form_opts");
    private_key_input = named(new QLineEdit, "private_key_input");
    private_key_input->setPlaceholderText(
        tr("PrivateKey (ще бъде попълнен при генериране)"));
    form_opts->addRow(tr("Частен ключ (клиент):"), private_key_input);
    dns_input = named(new QLineEdit(QStringLiteral("8.8.8.8")), "dns_input");
    form_opts->addRow(tr("DNS:"), dns_input);
    allowed_ips_input =
        named(new QLineEdit(QStringLiteral("0.0.0.0/0, ::/0")), "allowed_ips_input");
    form_opts->addRow(tr("AllowedIPs (в .conf):"), allowed_ips_input);
    right->addWidget(opts_box);
    info_lbl = named(new QLabel(tr(
                         "Генерирай ключове и добави peer в MikroTik. След това можеш да "
                         "редактираш и да Запазиш/Обновиш peer-а.")),
                     "info_lbl");
    info_lbl->setStyleSheet(QStringLiteral("color: #666;"));
    right->addWidget(info_lbl);
    gen_btn = named(new QPushButton(tr("ГЕНЕРИРАЙ КОНФИГУРАЦИЯ И QR КОД")), "gen_btn");
    right->addWidget(gen_btn);
    connect(gen_btn, &QPushButton::clicked, this, &MainWindow::on_generate);
    auto *update_row = named(new QHBoxLayout, "update_row");
    update_btn = named(new QPushButton(tr("ЗАПАЗИ / ОБНОВИ ДАННИ")), "update_btn");
    update_btn->setEnabled(false);
    update_row->addWidget(update_btn, 1);
    connect(update_btn, &QPushButton::clicked, this, &MainWindow::on_update_peer);
    // Beside the save, which never changes a peer's key: this alone does.
    new_keys_btn = named(new QPushButton(tr("Нови ключове…")), "new_keys_btn");
    new_keys_btn->setEnabled(false);
    new_keys_btn->setToolTip(tr("Нови ключове за заредения peer: той остава на рутера, сменя се "
                                "само ключът му."));
    update_row->addWidget(new_keys_btn);
    connect(new_keys_btn, &QPushButton::clicked, this, &MainWindow::on_new_keys);
    right->addLayout(update_row);
    // Under the form's buttons, though the configuration below owns them.
    client_output = named(new ClientOutput, "client_output");
    right->addWidget(client_output->actions());
    mid->addLayout(right, 1);
    body_layout->addLayout(mid, 1);

    // Bottom: the QR image and the configuration's text.
    body_layout->addWidget(client_output);
    // The saved file is named after the peer.
    connect(peer_name, &QLineEdit::textChanged, client_output, &ClientOutput::set_client_name);
    connect(private_key_input, &QLineEdit::textChanged, this,
            &MainWindow::_on_key_fields_changed);
    connect(peer_pub, &QLineEdit::textChanged, this, &MainWindow::_on_key_fields_changed);

    // Whatever takes the focus (Tab, a shortcut, a handler) is scrolled into
    // view: whole where it fits, and its text cursor in any case.
    focus_follower = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        QWidget *body = body_scroll->widget();
        if (!now || !body->isAncestorOf(now))
            return;
        const QRect area(now->mapTo(body, QPoint(0, 0)), now->size());
        body_scroll->ensureVisible(area.center().x(), area.center().y(), area.width() / 2 + 8,
                                   area.height() / 2 + 8);
        body_scroll->ensureWidgetVisible(now, 8, 8);
    });
}

// The size that shows every widget without scrolling: the body whole in
// place of its scroll area (the header above it is as wide as the widest of
// the two), and never less than the window's own 1120 x 700.
QSize MainWindow::sizeHint() const
{
    const QSize window_min = minimumSizeHint();
    const QSize scroll_min = body_scroll->minimumSizeHint();
    const QSize body_min = body_scroll->widget()->minimumSizeHint();
    const int header_min = header->minimumSizeHint().width();
    return QSize(window_min.width() - qMax(header_min, scroll_min.width())
                     + qMax(header_min, body_min.width()),
                 window_min.height() - scroll_min.height() + body_min.height())
        .expandedTo(QSize(1120, 700));
}

// The size hint within the screen's free area. Where the body must scroll one
// way, its scroll bar takes room the other way.
QSize MainWindow::_size_on_screen() const
{
    const QSize available = screen()->availableGeometry().size();
    QSize wanted = sizeHint();
    const int bar = body_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (wanted.height() > available.height())
        wanted.rwidth() += bar;
    if (wanted.width() > available.width())
        wanted.rheight() += bar;
    return wanted.boundedTo(available);
}

// The window opens at its size hint, as far as the screen's free area allows,
// centred in that area; the body scrolls for the rest.
void MainWindow::_fit_to_screen()
{
    ensurePolished(); // the style sheets' borders and padding count
    resize(_size_on_screen());
    const QRect available = screen()->availableGeometry();
    move(available.topLeft() + QPoint((available.width() - width()) / 2,
                                      (available.height() - height()) / 2));
}

// Content that grows later (the banner's padding arrives with its first
// blink) grows the window with it, as far as the screen allows.
void MainWindow::_grow_to_content()
{
    if (!isMaximized() && !isFullScreen())
        resize(size().expandedTo(_size_on_screen()));
}

void MainWindow::_on_key_fields_changed()
{
    update_btn->setEnabled(!private_key_input->text().trimmed().isEmpty() ||
                           !peer_pub->text().trimmed().isEmpty());
}

namespace {

// The close button's rectangle in the window's coordinates; empty (containing
// no point) when there is no button.
QRect close_button_rect(const QWidget *window, const QWidget *button)
{
    if (!button)
        return QRect();
    return QRect(button->mapTo(window, QPoint(0, 0)), button->size());
}

} // namespace

bool MainWindow::eventFilter(QObject *source, QEvent *event)
{
    if (source == host_input) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down
            && !host_completer->popup()->isVisible()) {
            host_completer->setCompletionPrefix(QString());
            host_completer->complete();
            return true;
        }
        return false;
    }
    if (body_scroll && source == body_scroll->widget()) {
        // After the body's own layout has taken the request.
        if (event->type() == QEvent::LayoutRequest)
            QMetaObject::invokeMethod(this, &MainWindow::_grow_to_content, Qt::QueuedConnection);
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton ||
            close_button_rect(this, header_close_btn).contains(mapFromGlobal(mouse->globalPos())))
            break;
        _dragging = true;
        _drag_pos = mouse->globalPos() - frameGeometry().topLeft();
        return true;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!_dragging || !(mouse->buttons() & Qt::LeftButton))
            break;
        move(mouse->globalPos() - *_drag_pos);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!_dragging || mouse->button() != Qt::LeftButton)
            break;
        _dragging = false;
        _drag_pos.reset();
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(source, event);
}

void MainWindow::_header_mouse_press(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    _drag_pos = event->globalPos() - frameGeometry().topLeft();
    event->accept();
}

void MainWindow::_header_mouse_move(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !_drag_pos)
        return;
    move(event->globalPos() - *_drag_pos);
    event->accept();
}

std::optional<QString> MainWindow::_compose_comment(const QString &base_comment,
                                                    const QString &addr_cidr)
{
    return compose_comment(base_comment, addr_cidr);
}
