#include "main_window.h"

#include "address.h"
#include "banner.h"
#include "blinking_hyperlink_label.h"
#include "client_output.h"
#include "connection_bar.h"
#include "header_widgets.h"
#include "interface_details.h"
#include "named.h"
#include "peer_form.h"
#include "router_link.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace {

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

} // namespace

MainWindow::MainWindow()
    : QWidget(nullptr),
      _dragging(false),
      router_link(named(new RouterLink(this), "router_link"))
{
    // Before anything asks for the window's own interface, which Qt then keeps.
    static const bool roles_known = (QAccessible::installFactory(window_accessible), true);
    Q_UNUSED(roles_known)
    setWindowTitle(tr("Peerloom | Powered by Kestova"));
    // The header below is the title bar.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    _build_ui();
    _watch_session_end();
    // Not on the close button, the first in Tab order, where a stray Space ends the program.
    connection_bar->setFocus();
    _fit_to_screen();
    try {
        connection_bar->load_settings();
    } catch (...) {
        // Remembered settings are a convenience; the window works without them.
    }
}

MainWindow::~MainWindow()
{
    // QWidget's own destructor still moves the focus, after this window's
    // members are gone.
    disconnect(focus_follower);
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

    connection_bar = named(new ConnectionBar, "connection_bar");
    body_layout->addWidget(connection_bar);
    connect(connection_bar, &ConnectionBar::connect_requested, this, &MainWindow::on_connect);
    connect(connection_bar, &ConnectionBar::disconnect_requested, this, &MainWindow::on_disconnect);
    connect(connection_bar, &ConnectionBar::refresh_requested, this, &MainWindow::on_refresh);
    connect(connection_bar, &ConnectionBar::interface_chosen, this, &MainWindow::on_iface_changed);

    peer_list = named(new PeerList, "peer_list");
    body_layout->addWidget(peer_list);
    connect(peer_list, &PeerList::peer_chosen, this, [this](const WgPeer &peer) {
        on_peer_selected(is_listed(peer) ? std::optional<WgPeer>(peer) : std::nullopt);
    });
    connect(peer_list, &PeerList::action_requested, this, &MainWindow::_on_peer_action);
    connect(peer_list, &PeerList::refresh_due, this, &MainWindow::_status_tick);

    interface_details = named(new InterfaceDetails, "interface_details");
    body_layout->addWidget(interface_details);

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

    // Middle: the peer's form, and under its buttons those of its configuration.
    peer_form = named(new PeerForm, "peer_form");
    connect(peer_form, &PeerForm::generate_requested, this, &MainWindow::on_generate);
    connect(peer_form, &PeerForm::save_requested, this, &MainWindow::on_update_peer);
    connect(peer_form, &PeerForm::new_keys_requested, this, &MainWindow::on_new_keys);
    client_output = named(new ClientOutput, "client_output");
    peer_form->add_actions(client_output->actions());
    body_layout->addWidget(peer_form, 1);
    // Bottom: the QR image and the configuration's text.
    body_layout->addWidget(client_output);
    // The saved file is named after the peer.
    connect(peer_form, &PeerForm::name_changed, client_output, &ClientOutput::set_client_name);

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
