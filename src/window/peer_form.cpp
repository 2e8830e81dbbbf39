#include "peer_form.h"

#include "address.h"
#include "configuration.h"
#include "keys.h"
#include "peer_fields.h"
#include "router_view.h"
#include "named.h"
#include "save_peer.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The peer's fields above, the configuration's options and the buttons below:
// one column beside the configuration it makes.
PeerForm::PeerForm(QWidget *parent) : QWidget(parent)
{
    auto *mid = new QVBoxLayout(this);
    mid->setObjectName(QStringLiteral("mid"));
    mid->setContentsMargins(0, 0, 0, 0);
    auto *left = new QVBoxLayout;
    left->setObjectName(QStringLiteral("left"));
    auto *client_panel_lbl = new QLabel(tr("КЛИЕНТСКИ ПАНЕЛ ЗА ПОТРЕБИТЕЛИ (PEER):"));
    client_panel_lbl->setObjectName(QStringLiteral("client_panel_lbl"));
    client_panel_lbl->setIndent(8);
    client_panel_lbl->setStyleSheet(QStringLiteral("font-weight: bold; color: #111;"));
    // Any extra height belongs to the peer box, not the caption.
    client_panel_lbl->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    left->addWidget(client_panel_lbl);
    auto *peer_box = new QGroupBox(tr("Генериран Потребител (peer)"));
    peer_box->setObjectName(QStringLiteral("peer_box"));
    auto *form_peer = new QFormLayout(peer_box);
    form_peer->setObjectName(QStringLiteral("form_peer"));
    peer_name = named(new QLineEdit, "peer_name");
    form_peer->addRow(tr("&Име (name):"), peer_name);
    connect(peer_name, &QLineEdit::textChanged, this, &PeerForm::name_changed);
    peer_comment = named(new QLineEdit, "peer_comment");
    form_peer->addRow(tr("Ком&ентар / Бележка:"), peer_comment);
    peer_allowed = named(new QLineEdit, "peer_allowed");
    form_peer->addRow(tr("&Назначен Адрес:"), peer_allowed);
    peer_pub = read_only_field("peer_pub");
    form_peer->addRow(tr("Публичен ключ (клиент):"), peer_pub);
    peer_client_lbl = read_only_field("peer_client_lbl");
    form_peer->addRow(tr("Клиентът на рутера:"), peer_client_lbl);
    // Each field shows a generated comment's address part and a client's
    // addresses whole, whatever the column's width.
    const int typical = peer_comment->fontMetrics().horizontalAdvance(
                            QStringLiteral("Клиентско устройство с IP: 10.8.0.25"))
                        + 16;
    for (QLineEdit *field : {peer_name, peer_comment, peer_allowed, peer_pub, peer_client_lbl})
        field->setMinimumWidth(typical);
    left->addWidget(peer_box);
    mid->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    right->setObjectName(QStringLiteral("right"));
    auto *opts_box = new QGroupBox(tr("Опции за .conf"));
    opts_box->setObjectName(QStringLiteral("opts_box"));
    auto *form_opts = new QFormLayout(opts_box);
    form_opts->setObjectName(QStringLiteral("form_opts"));
    private_key_input = named(new QLineEdit, "private_key_input");
    private_key_input->setPlaceholderText(tr("PrivateKey (ще бъде попълнен при генериране)"));
    form_opts->addRow(tr("&Частен ключ (клиент):"), private_key_input);
    dns_input = named(new QLineEdit(QStringLiteral("8.8.8.8")), "dns_input");
    form_opts->addRow(tr("&DNS:"), dns_input);
    allowed_ips_input = named(new QLineEdit(QStringLiteral("0.0.0.0/0, ::/0")), "allowed_ips_input");
    form_opts->addRow(tr("AllowedIP&s (в .conf):"), allowed_ips_input);
    right->addWidget(opts_box);
    info_lbl = new QLabel(tr("Генерирай ключове и добави peer в MikroTik. След това можеш да "
                             "редактираш и да Запазиш/Обновиш peer-а."));
    info_lbl->setObjectName(QStringLiteral("info_lbl"));
    info_lbl->setStyleSheet(QStringLiteral("color: #666;"));
    info_lbl->setWordWrap(true); // as wide as the column, not the column as wide as the sentence
    right->addWidget(info_lbl);
    gen_btn = named(new QPushButton(tr("&ГЕНЕРИРАЙ КОНФИГУРАЦИЯ И QR КОД")), "gen_btn");
    right->addWidget(gen_btn);
    connect(gen_btn, &QPushButton::clicked, this, &PeerForm::generate_requested);
    auto *update_row = new QHBoxLayout;
    update_row->setObjectName(QStringLiteral("update_row"));
    update_btn = named(new QPushButton(tr("ЗАПАЗИ / ОБНОВИ &ДАННИ")), "update_btn");
    update_btn->setEnabled(false);
    update_row->addWidget(update_btn, 1);
    connect(update_btn, &QPushButton::clicked, this, &PeerForm::save_requested);
    // Beside the save, which never changes a peer's key: this alone does.
    new_keys_btn = named(new QPushButton(tr("Но&ви ключове…")), "new_keys_btn");
    new_keys_btn->setEnabled(false);
    new_keys_btn->setToolTip(tr("Нови ключове за заредения peer: той остава на рутера, сменя се "
                                "само ключът му."));
    update_row->addWidget(new_keys_btn);
    connect(new_keys_btn, &QPushButton::clicked, this, &PeerForm::new_keys_requested);
    right->addLayout(update_row);
    mid->addLayout(right, 1);

    connect(private_key_input, &QLineEdit::textChanged, this, &PeerForm::_on_key_fields_changed);
    connect(peer_pub, &QLineEdit::textChanged, this, &PeerForm::_on_key_fields_changed);
}

void PeerForm::load(const std::optional<WgPeer> &peer, bool names_in_comments)
{
    if (!peer) {
        _clear_peer_fields();
        return;
    }
    // Only the peer's own private key stays beside it: a save never gives it another's.
    if (!is_private_key_of(private_key_input->text(), *peer))
        private_key_input->clear();
    current_peer = *peer;
    const PeerFields fields = peer_fields(*peer, names_in_comments);
    peer_name->setText(fields.name.value_or(QString()));
    peer_comment->setText(fields.comment.value_or(QString()));
    peer_allowed->setText(fields.address.value_or(QString()));
    peer_pub->setText(peer->public_key);
    show_client_on_router(*peer);
    update_btn->setEnabled(true);
    new_keys_btn->setEnabled(true);
}

void PeerForm::clear()
{
    peer_name->clear();
    _clear_peer_fields();
}

void PeerForm::_clear_peer_fields()
{
    current_peer = WgPeer();
    peer_comment->clear();
    peer_allowed->clear();
    peer_pub->clear();
    show_client_on_router({});
    update_btn->setEnabled(false);
    new_keys_btn->setEnabled(false);
}

const WgPeer &PeerForm::loaded_peer() const
{
    return current_peer;
}

void PeerForm::set_loaded_peer(const WgPeer &peer)
{
    current_peer = peer;
    show_client_on_router(peer);
}

PeerFields PeerForm::fields(const QString &iface_addr) const
{
    PeerFields fields = form_fields(peer_name->text(), peer_comment->text(), peer_allowed->text());
    if (fields.address && !fields.address->isEmpty())
        fields.routes = routed_entries(*fields.address, iface_addr).join(QLatin1Char(','));
    return fields;
}

// The DNS and AllowedIPs fields, trimmed: a blank DNS field gives no DNS
// line, a blank AllowedIPs field the full-tunnel default.
ConfigOptions PeerForm::conf_options() const
{
    ConfigOptions options;
    options.dns = dns_input->text().trimmed();
    options.allowed_ips = allowed_ips_input->text().trimmed();
    return options;
}

QString PeerForm::name() const
{
    return peer_name->text().trimmed();
}

QString PeerForm::private_key() const
{
    return private_key_input->text().trimmed();
}

void PeerForm::show_generated(const KeyPair &keys, const QString &comment, const QString &address)
{
    set_keys(keys);
    peer_comment->setText(comment);
    if (!address.isEmpty())
        peer_allowed->setText(address);
    current_peer = WgPeer();
    show_client_on_router({}); // a peer chosen before is no longer the form's
}

void PeerForm::set_keys(const KeyPair &keys)
{
    private_key_input->setText(keys.priv_b64);
    peer_pub->setText(keys.pub_b64);
}

void PeerForm::set_public_key(const QString &public_key)
{
    peer_pub->setText(public_key);
}

void PeerForm::clear_private_key()
{
    private_key_input->clear();
}

void PeerForm::show_saved(const WgPeer &peer, bool names_in_comments, const QString &address)
{
    set_loaded_peer(peer);
    peer_comment->setText(peer_fields(peer, names_in_comments).comment.value_or(QString()));
    peer_allowed->setText(address);
}

// Routers since RouterOS 7.12 keep the client's address, DNS, endpoint and
// keepalive on its peer; older ones, and peers made without them, have none.
void PeerForm::show_client_on_router(const WgPeer &held)
{
    QStringList parts;
    if (!held.client_address.isEmpty())
        parts.append(held.client_address.joined(QStringLiteral(", ")));
    if (!held.client_dns.isEmpty())
        parts.append(tr("DNS %1").arg(held.client_dns.joined(QStringLiteral(", "))));
    for (const QString &part :
         {optional_endpoint_text(held.client_endpoint), optional_duration_text(held.client_keepalive)})
        if (!part.isEmpty())
            parts.append(part);
    // The line is longer than the peer's column: it starts at the address, and
    // the pointer over it shows all of it.
    const QString line = parts.join(QStringLiteral(" · "));
    peer_client_lbl->setText(line);
    peer_client_lbl->setCursorPosition(0);
    peer_client_lbl->setToolTip(line);
}

void PeerForm::set_generate_enabled(bool enabled)
{
    gen_btn->setEnabled(enabled);
}

void PeerForm::offer_save()
{
    update_btn->setEnabled(true);
}

// The save needs a key: one typed or made, or the loaded peer's.
void PeerForm::_on_key_fields_changed()
{
    update_btn->setEnabled(!private_key_input->text().trimmed().isEmpty() ||
                           !peer_pub->text().trimmed().isEmpty());
}
