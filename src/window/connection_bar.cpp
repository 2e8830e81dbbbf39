#include "connection_bar.h"

#include "credential_store.h"
#include "entry_labels.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QStandardItemModel>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// A label that names `field` for screen readers and keyboard users.
QLabel *label_for(const QString &text, QWidget *field)
{
    auto *label = new QLabel(text);
    label->setBuddy(field);
    return label;
}

// A remembered router as the host field's list shows it.
QString router_label(const StoredConnection &router)
{
    return (router.tls ? ConnectionBar::tr("%1 (порт %2, TLS, потребител %3)")
                       : ConnectionBar::tr("%1 (порт %2, потребител %3)"))
        .arg(router.host, QString::number(router.port), router.user);
}

} // namespace

QString ConnectionBar::default_host()
{
    return QStringLiteral("192.168.5.1");
}

ConnectionBar::ConnectionBar(QWidget *parent) : QWidget(parent), settings(program_settings())
{
    // The rows sit in the window's column as if laid out there.
    auto *rows = new QVBoxLayout(this);
    rows->setObjectName(QStringLiteral("connection_bar_layout"));
    rows->setContentsMargins(0, 0, 0, 0);

    auto *conn_row = new QHBoxLayout;
    conn_row->setObjectName(QStringLiteral("conn_row"));
    host_input = new QLineEdit(default_host());
    host_input->setObjectName(QStringLiteral("host_input"));
    host_input->setPlaceholderText(tr("IP/хост на рутера"));
    // The routers connected to before, matched by any part of the host; the
    // list shows each with its port and user, and Down opens it whole.
    host_completer = new QCompleter(new QStandardItemModel(host_input), host_input);
    host_completer->setObjectName(QStringLiteral("host_completer"));
    host_completer->setCompletionRole(remembered_host_role);
    host_completer->setCaseSensitivity(Qt::CaseInsensitive);
    host_completer->setFilterMode(Qt::MatchContains);
    host_input->setCompleter(host_completer);
    connect(host_completer, QOverload<const QModelIndex &>::of(&QCompleter::activated), this,
            &ConnectionBar::_on_router_chosen);
    host_input->installEventFilter(this);
    // A full IPv4 address or a host name shows whole, and so does the hint.
    const QFontMetrics metrics = host_input->fontMetrics();
    int widest = 0;
    for (const QString &sample : {QStringLiteral("192.168.100.200"), QStringLiteral("router.example.lan"),
                                  host_input->placeholderText()})
        widest = qMax(widest, metrics.horizontalAdvance(sample));
    host_input->setMinimumWidth(widest + 16);
    conn_row->addWidget(label_for(tr("&Хост:"), host_input));
    conn_row->addWidget(host_input, 1);
    port_input = new QSpinBox;
    port_input->setObjectName(QStringLiteral("port_input"));
    conn_row->addWidget(label_for(tr("&Порт:"), port_input));
    port_input->setRange(1, 65535);
    port_input->setValue(default_port_no_tls);
    port_input->setMaximumWidth(120);
    conn_row->addWidget(port_input);
    tls_check = new QCheckBox(tr("T&LS"));
    tls_check->setObjectName(QStringLiteral("tls_check"));
    tls_check->setToolTip(tr("Използвай TLS (обичайно порт 8729)"));
    conn_row->addWidget(tls_check);
    connect(tls_check, &QCheckBox::toggled, this, &ConnectionBar::_on_tls_toggled);
    user_input = new QLineEdit(QStringLiteral("admin"));
    user_input->setObjectName(QStringLiteral("user_input"));
    user_input->setMaximumWidth(200);
    conn_row->addWidget(label_for(tr("По&требител:"), user_input));
    conn_row->addWidget(user_input);
    pass_input = new QLineEdit;
    pass_input->setObjectName(QStringLiteral("pass_input"));
    conn_row->addWidget(label_for(tr("Паро&ла:"), pass_input));
    pass_input->setEchoMode(QLineEdit::Password);
    pass_input->setMaximumWidth(240);
    conn_row->addWidget(pass_input);
    remember_check = new QCheckBox(tr("Запо&мни"));
    remember_check->setObjectName(QStringLiteral("remember_check"));
    remember_check->setToolTip(tr(
        "Запомня и паролата в хранилището за пароли на системата, за следващото стартиране. "
        "Хостът, портът, потребителят и TLS се запомнят винаги."));
    remember_check->setMaximumWidth(120);
    conn_row->addWidget(remember_check);
    connect_btn = new QPushButton(tr("&Свържи се"));
    connect_btn->setObjectName(QStringLiteral("connect_btn"));
    conn_row->addWidget(connect_btn);
    connect(connect_btn, &QPushButton::clicked, this, &ConnectionBar::connect_requested);
    disconnect_btn = new QPushButton(tr("П&рекъсни"));
    disconnect_btn->setObjectName(QStringLiteral("disconnect_btn"));
    disconnect_btn->setToolTip(tr("Прекъсни връзката с рутера, за да избереш друг"));
    disconnect_btn->setEnabled(false);
    conn_row->addWidget(disconnect_btn);
    connect(disconnect_btn, &QPushButton::clicked, this, &ConnectionBar::disconnect_requested);
    // Enter in the password connects as the button does, and not while the button is disabled.
    connect(pass_input, &QLineEdit::returnPressed, connect_btn, &QPushButton::click);
    refresh_btn = new QPushButton(tr("&Обнови"));
    refresh_btn->setObjectName(QStringLiteral("refresh_btn"));
    refresh_btn->setEnabled(false);
    conn_row->addWidget(refresh_btn);
    connect(refresh_btn, &QPushButton::clicked, this, &ConnectionBar::refresh_requested);
    rows->addLayout(conn_row);

    // The list is empty here, so connecting fires nothing.
    auto *iface_row = new QHBoxLayout;
    iface_row->setObjectName(QStringLiteral("iface_row"));
    iface_combo = new QComboBox;
    iface_combo->setObjectName(QStringLiteral("iface_combo"));
    iface_combo->setEnabled(false);
    iface_row->addWidget(label_for(tr("&WireGuard интерфейс:"), iface_combo));
    iface_row->addWidget(iface_combo, 1);
    connect(iface_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ConnectionBar::interface_chosen);
    rows->addLayout(iface_row);

    // Whoever focuses the bar types the host.
    setFocusProxy(host_input);
}

StoredConnection ConnectionBar::typed() const
{
    StoredConnection connection;
    connection.host = host_input->text().trimmed();
    connection.port = port_input->value();
    connection.tls = tls_check->isChecked();
    connection.user = user_input->text().trimmed();
    connection.remember = remember_check->isChecked();
    connection.password = pass_input->text();
    return connection;
}

void ConnectionBar::_on_tls_toggled(bool checked)
{
    const int port = port_input->value();
    if (checked && port == default_port_no_tls)
        port_input->setValue(default_port_tls);
    else if (!checked && port == default_port_tls)
        port_input->setValue(default_port_no_tls);
}

void ConnectionBar::_offer_remembered_routers()
{
    routers = read_remembered_routers(settings);
    auto *model = static_cast<QStandardItemModel *>(host_completer->model());
    model->clear();
    for (int i = 0; i < routers.size(); ++i) {
        auto *item = new QStandardItem(router_label(routers.at(i)));
        item->setData(routers.at(i).host, remembered_host_role);
        item->setData(i, remembered_index_role);
        item->setEditable(false);
        model->appendRow(item);
    }
    // The list shows each router's line whole, however narrow the field.
    QAbstractItemView *popup = host_completer->popup();
    int widest = 0;
    for (const StoredConnection &router : routers)
        widest = qMax(widest, popup->fontMetrics().horizontalAdvance(router_label(router)));
    popup->setMinimumWidth(widest + 2 * popup->frameWidth() + 16
                           + popup->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

void ConnectionBar::_on_router_chosen(const QModelIndex &index)
{
    bool known = false;
    const int row = index.data(remembered_index_role).toInt(&known);
    if (!known || row < 0 || row >= routers.size())
        return;
    const StoredConnection &router = routers.at(row);
    host_input->setText(router.host);
    tls_check->setChecked(router.tls); // before the port, which its toggle may move
    port_input->setValue(router.port);
    user_input->setText(router.user);
    remember_check->setChecked(router.remember);
    // Another router's password never stays for this one.
    pass_input->setText(read_stored_password(settings, router));
}

void ConnectionBar::load_settings()
{
    _offer_remembered_routers();
    const StoredConnection stored = read_stored_connection(settings);
    host_input->setText(stored.host);
    port_input->setValue(stored.port); // clamped to the spin box's range
    tls_check->setChecked(stored.tls); // on: its toggle makes 8728 8729
    user_input->setText(stored.user);
    remember_check->setChecked(stored.remember);
    const QString stand_in = read_clear_text_password(settings);
    pass_input->setText(stand_in);
    // The window shows before the store answers. Its password replaces the
    // stand-in unless the user has typed another, chosen another router or
    // connected meanwhile.
    const int shown_port = port_input->value();
    read_stored_password_later(settings, stored, this, [this, stand_in, stored, shown_port](const QString &kept) {
        if (state != State::Connected && pass_input->text() == stand_in && host_input->text() == stored.host
            && port_input->value() == shown_port && user_input->text() == stored.user)
            pass_input->setText(kept);
    });
}

CredentialResult ConnectionBar::remember_typed()
{
    const CredentialResult kept = write_stored_connection(settings, typed());
    _offer_remembered_routers();
    return kept;
}

void ConnectionBar::show_state(State shown)
{
    state = shown;
    switch (state) {
    case State::Disconnected:
    case State::RetryWaiting:
        connect_btn->setText(tr("&Свържи се"));
        break;
    case State::Connecting:
        connect_btn->setText(tr("&Свързване..."));
        break;
    case State::Connected:
        // Stays disabled until "Прекъсни" ends this connection.
        connect_btn->setText(tr("&Свързан"));
        break;
    }
    connect_btn->setEnabled(state == State::Disconnected);
    disconnect_btn->setEnabled(state == State::Connected);
    refresh_btn->setEnabled(state == State::Connected);
}

void ConnectionBar::drop_unremembered_password()
{
    if (!remember_check->isChecked())
        pass_input->clear();
}

void ConnectionBar::show_note(const QString &text)
{
    QToolTip::showText(connect_btn->mapToGlobal(QPoint(0, 0)), text, connect_btn);
}

void ConnectionBar::clear_interfaces()
{
    const QSignalBlocker blocker(iface_combo);
    iface_combo->clear();
    iface_combo->setEnabled(false);
}

void ConnectionBar::show_interfaces(const QList<WgInterface> &interfaces, int chosen)
{
    const QSignalBlocker blocker(iface_combo);
    iface_combo->clear();
    for (const WgInterface &iface : interfaces)
        iface_combo->addItem(iface_entry_label(iface), QVariant::fromValue(iface));
    iface_combo->setCurrentIndex(chosen);
    iface_combo->setEnabled(true);
}

std::optional<WgInterface> ConnectionBar::interface_at(int index) const
{
    const QVariant data = iface_combo->itemData(index);
    if (data.userType() != qMetaTypeId<WgInterface>())
        return std::nullopt;
    return data.value<WgInterface>();
}

std::optional<WgInterface> ConnectionBar::chosen_interface() const
{
    return interface_at(iface_combo->currentIndex());
}

void ConnectionBar::show_chosen(const QString &name)
{
    const QSignalBlocker blocker(iface_combo);
    for (int i = 0; i < iface_combo->count(); ++i)
        if (interface_at(i) && interface_at(i)->name == name)
            iface_combo->setCurrentIndex(i);
}

bool ConnectionBar::eventFilter(QObject *source, QEvent *event)
{
    if (source == host_input && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down && !host_completer->popup()->isVisible()) {
        host_completer->setCompletionPrefix(QString());
        host_completer->complete();
        return true;
    }
    return QWidget::eventFilter(source, event);
}
