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
#include "stored_settings.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDataStream>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSizeGrip>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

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
        _restore_layout();
    } catch (...) {
        // Remembered settings are a convenience; the window works without them.
    }
}

MainWindow::~MainWindow()
{
    // QWidget's own destructor still moves the focus and hides the children
    // (the table's header then resizes its columns), after this window's
    // members are gone: nothing may reach them any more.
    disconnect(focus_follower);
    for (QObject *part : findChildren<QObject *>())
        disconnect(part, nullptr, this, nullptr);
}

QWidget *MainWindow::_build_header()
{
    auto *header_frame = named(
        new HeaderFrame([this](QMouseEvent *event) { _header_mouse_press(event); },
                        [this](QMouseEvent *event) { _header_mouse_move(event); }),
        "header");
    header_frame->setFrameShape(QFrame::StyledPanel);
    // For the frame alone: its labels are no boxes.
    header_frame->setStyleSheet(QStringLiteral(
        "QFrame#header { background: #f6f6f6; border: 1px solid #bbb; border-radius: 6px; padding: 6px; }"));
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

    // The banner sits in the header's free width, where it takes no height from the table.
    auto *donation_frame = named(new QFrame, "donation_frame");
    donation_frame->setFrameShape(QFrame::StyledPanel);
    donation_frame->setStyleSheet(QStringLiteral(
        "QFrame#donation_frame { background: #fafdf9; border: 1px solid #bbb; border-radius: 6px; }"));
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
    // On a narrow screen the banner gives way, not the window's buttons.
    donation_frame->setMinimumWidth(1);
    header_layout->addWidget(donation_frame);
    header_layout->addStretch();

    header_minimise_btn = named(header_glyph_button(tr("Минимизирай")), "header_minimise_btn");
    header_minimise_btn->setIcon(style()->standardIcon(QStyle::SP_TitleBarMinButton));
    header_layout->addWidget(header_minimise_btn);
    connect(header_minimise_btn, &QPushButton::clicked, this, &QWidget::showMinimized);
    header_maximise_btn = named(header_glyph_button(QString()), "header_maximise_btn");
    header_layout->addWidget(header_maximise_btn);
    connect(header_maximise_btn, &QPushButton::clicked, this, &MainWindow::_toggle_maximised);
    auto *close_btn = named(new QPushButton(tr("ЗАТВОРИ")), "header_close_btn");
    close_btn->setFixedSize(80, 28);
    close_btn->setToolTip(tr("Затвори приложението"));
    close_btn->setStyleSheet(header_button_style());
    header_layout->addWidget(close_btn);
    connect(close_btn, &QPushButton::clicked, this, &QWidget::close);
    header_frame->installEventFilter(this);
    title_label->installEventFilter(this);
    header = header_frame;
    header_label = title_label;
    header_close_btn = close_btn;
    _show_window_state();
    return header_frame;
}

void MainWindow::_build_ui()
{
    auto *outer_layout = named(new QVBoxLayout(this), "outer_layout");
    outer_layout->setContentsMargins(8, 8, 8, 8);

    auto *container = named(new QFrame, "container");
    container->setFrameShape(QFrame::StyledPanel);
    // For the container alone: the labels, tables and text inside are no rounded boxes.
    container->setStyleSheet(QStringLiteral(
        "QFrame#container { border: 2px solid #bdbdbd; border-radius: 6px; background: #ffffff; }"));
    outer_layout->addWidget(container);
    auto *container_layout = named(new QVBoxLayout(container), "container_layout");
    container_layout->setContentsMargins(10, 10, 10, 10);
    container_layout->addWidget(_build_header());

    // Below the header, the body scrolls when the screen is smaller than the
    // window needs, so the header and its buttons always stay in view.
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
    container_layout->addWidget(body_scroll, 1);

    connection_bar = named(new ConnectionBar, "connection_bar");
    body_layout->addWidget(connection_bar);
    connect(connection_bar, &ConnectionBar::connect_requested, this, &MainWindow::on_connect);
    connect(connection_bar, &ConnectionBar::disconnect_requested, this, &MainWindow::on_disconnect);
    connect(connection_bar, &ConnectionBar::refresh_requested, this, &MainWindow::on_refresh);
    connect(connection_bar, &ConnectionBar::interface_chosen, this, &MainWindow::on_iface_changed);

    // The table above takes the window's extra height; the user moves the
    // line between it and the form.
    main_splitter = named(new QSplitter(Qt::Vertical), "main_splitter");
    main_splitter->setChildrenCollapsible(false);
    body_layout->addWidget(main_splitter, 1);

    peer_list = named(new PeerList, "peer_list");
    main_splitter->addWidget(peer_list);
    connect(peer_list, &PeerList::peer_chosen, this, [this](const WgPeer &peer) {
        on_peer_selected(is_listed(peer) ? std::optional<WgPeer>(peer) : std::nullopt);
    });
    connect(peer_list, &PeerList::action_requested, this, &MainWindow::_on_peer_action);
    connect(peer_list, &PeerList::refresh_due, this, &MainWindow::_status_tick);

    // Below: the interface and the peer's form in a column that scrolls by
    // itself, and beside it the QR code and the configuration, whole at the
    // form's height, so a generation shows its result beside its fields.
    auto *work = named(new QWidget, "work_pane");
    auto *work_layout = named(new QHBoxLayout(work), "work_layout");
    work_layout->setContentsMargins(0, 0, 0, 0);
    main_splitter->addWidget(work);
    form_scroll = named(new QScrollArea, "form_scroll");
    form_scroll->setFrameShape(QFrame::NoFrame);
    form_scroll->setStyleSheet(QStringLiteral("QScrollArea { border: none; background: transparent; }"));
    form_scroll->setWidgetResizable(true);
    form_scroll->setFocusPolicy(Qt::NoFocus);
    form_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    form_scroll->viewport()->setAutoFillBackground(false);
    auto *form_column = named(new QWidget, "form_column");
    auto *form_layout = named(new QVBoxLayout(form_column), "form_layout");
    form_layout->setContentsMargins(0, 0, 0, 0);
    form_scroll->setWidget(form_column);
    work_layout->addWidget(form_scroll);

    interface_details = named(new InterfaceDetails, "interface_details");
    form_layout->addWidget(interface_details);

    peer_form = named(new PeerForm, "peer_form");
    connect(peer_form, &PeerForm::generate_requested, this, &MainWindow::on_generate);
    connect(peer_form, &PeerForm::save_requested, this, &MainWindow::on_update_peer);
    connect(peer_form, &PeerForm::new_keys_requested, this, &MainWindow::on_new_keys);
    client_output = named(new ClientOutput, "client_output");
    form_layout->addWidget(peer_form);
    form_layout->addStretch();
    // The column as wide as its fields want, never scrolled sideways; the
    // configuration's text takes any width beyond.
    form_scroll->setFixedWidth(form_column->minimumSizeHint().width()
                               + form_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // The QR code and the text: the text takes the extra width.
    work_layout->addWidget(client_output, 1, Qt::AlignTop);
    // The saved file is named after the peer.
    connect(peer_form, &PeerForm::name_changed, client_output, &ClientOutput::set_client_name);
    // The table takes the height the form does not need.
    main_splitter->setStretchFactor(0, 1);
    main_splitter->setStretchFactor(1, 0);
    main_splitter->setSizes({QWIDGETSIZE_MAX, work->minimumSizeHint().height()});

    // The window's size grip, over its bottom right corner (resizeEvent keeps it there).
    size_grip = named(new QSizeGrip(this), "size_grip");

    // The layout is written once its changes pause, not on every pixel of a drag.
    layout_save_timer = named(new QTimer(this), "layout_save_timer");
    layout_save_timer->setSingleShot(true);
    layout_save_timer->setInterval(400);
    connect(layout_save_timer, &QTimer::timeout, this, &MainWindow::_save_layout);
    connect(main_splitter, &QSplitter::splitterMoved, this, &MainWindow::_layout_changed);
    connect(peer_list, &PeerList::header_changed, this, &MainWindow::_layout_changed);

    // Whatever takes the focus (Tab, a shortcut, a handler) is scrolled into
    // view, in the form's column and in the body: whole where it fits, and
    // its text cursor in any case.
    focus_follower = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        for (QScrollArea *area : {form_scroll, body_scroll}) {
            QWidget *inside = area->widget();
            if (!now || !inside->isAncestorOf(now))
                continue;
            const QRect rect(now->mapTo(inside, QPoint(0, 0)), now->size());
            area->ensureVisible(rect.center().x(), rect.center().y(), rect.width() / 2 + 8,
                                rect.height() / 2 + 8);
            area->ensureWidgetVisible(now, 8, 8);
        }
    });
}

// The size the window opens at where nothing is remembered: the body whole
// in place of its scroll area (the header above it is as wide as the widest
// of the two), and at least 1280 x 860, so the table shows a dozen rows.
QSize MainWindow::sizeHint() const
{
    const QSize window_min = minimumSizeHint();
    const QSize scroll_min = body_scroll->minimumSizeHint();
    const QSize body_min = body_scroll->widget()->minimumSizeHint();
    const int header_min = header->minimumSizeHint().width();
    return QSize(window_min.width() - qMax(header_min, scroll_min.width())
                     + qMax(header_min, body_min.width()),
                 window_min.height() - scroll_min.height() + body_min.height())
        .expandedTo(QSize(1280, 860));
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

namespace {

const QString GEOMETRY_KEY = QStringLiteral("window/geometry");
const QString SPLITTER_KEY = QStringLiteral("window/splitter");
const QString HEADER_KEY = QStringLiteral("peers/header");

// The place of the window when not maximised, and whether it was, from
// QWidget::saveGeometry()'s bytes. Read here rather than by restoreGeometry(),
// which moves a window for the title bar a window manager would add.
std::optional<std::pair<QRect, bool>> saved_geometry(const QByteArray &bytes)
{
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    QRect frame;
    QRect normal;
    qint32 screen_number = 0;
    quint8 maximised = 0;
    stream >> magic >> major >> minor >> frame >> normal >> screen_number >> maximised;
    if (stream.status() != QDataStream::Ok || magic != 0x1D9D0CB || !normal.isValid())
        return std::nullopt;
    return std::make_pair(normal, maximised != 0);
}

} // namespace

// The size, place, split and columns of the last run. A place and size from
// a larger or another screen are fitted into the free area of the screen the
// window is on now.
void MainWindow::_restore_layout()
{
    const QSettings settings = program_settings();
    if (const auto remembered = saved_geometry(settings.value(GEOMETRY_KEY).toByteArray())) {
        const QRect normal = remembered->first;
        const QScreen *on = QGuiApplication::screenAt(normal.center());
        const QRect available = (on ? on : screen())->availableGeometry();
        QRect fitted(normal.topLeft(), normal.size().boundedTo(available.size()));
        fitted.moveLeft(qBound(available.left(), fitted.left(), available.right() + 1 - fitted.width()));
        fitted.moveTop(qBound(available.top(), fitted.top(), available.bottom() + 1 - fitted.height()));
        setGeometry(fitted);
        if (remembered->second)
            setWindowState(windowState() | Qt::WindowMaximized);
    }
    main_splitter->restoreState(settings.value(SPLITTER_KEY).toByteArray());
    peer_list->restore_header_state(settings.value(HEADER_KEY).toByteArray());
}

void MainWindow::_save_layout()
{
    QSettings settings = program_settings();
    settings.setValue(GEOMETRY_KEY, saveGeometry());
    settings.setValue(SPLITTER_KEY, main_splitter->saveState());
    settings.setValue(HEADER_KEY, peer_list->header_state());
}

// Only what the user changed on a shown window: building and restoring it is no change.
void MainWindow::_layout_changed()
{
    if (isVisible())
        layout_save_timer->start();
}

void MainWindow::_toggle_maximised()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

// The maximise button offers what a press does now.
void MainWindow::_show_window_state()
{
    const bool maximised = isMaximized();
    const QString name = maximised ? tr("Възстанови размера") : tr("Максимизирай");
    header_maximise_btn->setToolTip(name);
    header_maximise_btn->setAccessibleName(name);
    header_maximise_btn->setIcon(style()->standardIcon(maximised ? QStyle::SP_TitleBarNormalButton
                                                                 : QStyle::SP_TitleBarMaxButton));
}

void MainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        _show_window_state();
        _layout_changed();
    }
    QWidget::changeEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    size_grip->move(width() - size_grip->width(), height() - size_grip->height());
    size_grip->raise();
    _layout_changed();
    QWidget::resizeEvent(event);
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    _layout_changed();
    QWidget::moveEvent(event);
}

void MainWindow::_bring_output_into_view()
{
    body_scroll->ensureWidgetVisible(client_output, 0, 0);
}

namespace {

// Whether `global` falls on one of the header's buttons, which take their own presses.
bool on_header_button(const QWidget *header, const QPoint &global)
{
    for (const QPushButton *button : header->findChildren<QPushButton *>())
        if (QRect(button->mapToGlobal(QPoint(0, 0)), button->size()).contains(global))
            return true;
    return false;
}

} // namespace

bool MainWindow::eventFilter(QObject *source, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A maximised window stays where it is: a drag would only leave it
        // maximised elsewhere.
        if (mouse->button() != Qt::LeftButton || on_header_button(header, mouse->globalPos())
            || isMaximized())
            break;
        _dragging = true;
        _drag_pos = mouse->globalPos() - frameGeometry().topLeft();
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || on_header_button(header, mouse->globalPos()))
            break;
        _dragging = false;
        _drag_pos.reset();
        _toggle_maximised();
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
    if (event->button() != Qt::LeftButton || isMaximized())
        return;
    _drag_pos = event->globalPos() - frameGeometry().topLeft();
    event->accept();
}

void MainWindow::_header_mouse_move(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !_drag_pos || isMaximized())
        return;
    move(event->globalPos() - *_drag_pos);
    event->accept();
}

std::optional<QString> MainWindow::_compose_comment(const QString &base_comment,
                                                    const QString &addr_cidr)
{
    return compose_comment(base_comment, addr_cidr);
}
