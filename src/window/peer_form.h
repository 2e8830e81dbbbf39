#pragma once

#include "peer_values.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
struct ConfigOptions;
struct KeyPair;
struct PeerFields;

// The peer's form: its name, comment, address and keys, the client the router
// keeps for it, the configuration's options and the buttons that generate,
// save and re-key. It holds the loaded peer and reads nothing from the
// router: a press is a signal, and the window gives it what it needs to know.
class PeerForm : public QWidget {
    Q_OBJECT

public:
    explicit PeerForm(QWidget *parent = nullptr);

    // Loads `peer` into the fields: with `names_in_comments`, a name kept first
    // in the comment (a router without peer names) shows as the name. None
    // for a new peer: the name and private key typed so far stay for it.
    void load(const std::optional<WgPeer> &peer, bool names_in_comments = false);
    // Nothing of a router: the peer's fields empty, the name too, nothing
    // loaded; the private key and the options stay.
    void clear();
    // None (not is_listed) when none is loaded.
    const WgPeer &loaded_peer() const;
    // The loaded peer as the router holds it now (saved, re-keyed,
    // switched), with the client the router keeps for it; the other fields
    // stay as they are.
    void set_loaded_peer(const WgPeer &peer);

    // What the form holds for the peer. "Назначен Адрес:" is everything the
    // peer routes: what is no client's own address on `iface_addr`'s subnets
    // (networks, other hosts) goes in the routes, so an entry taken out of
    // the field is taken off the router.
    PeerFields fields(const QString &iface_addr) const;
    ConfigOptions conf_options() const;
    // The name typed, trimmed.
    QString name() const;
    // The private key typed or made, trimmed.
    QString private_key() const;

    // A client just made: its keys, comment and address (kept when none was
    // given) in the fields, and no peer loaded.
    void show_generated(const KeyPair &keys, const QString &comment, const QString &address);
    void set_keys(const KeyPair &keys);
    void set_public_key(const QString &public_key);
    void clear_private_key();
    // A saved peer, loaded as the router holds it now, with its comment (as
    // load() shows it), `address` and the client the router keeps for it; the
    // other fields stay.
    void show_saved(const WgPeer &peer, bool names_in_comments, const QString &address);
    // What the router keeps of `peer`'s client, on one line; empty for none
    // (an empty record clears it).
    void show_client_on_router(const WgPeer &peer);

    // Generation needs an interface, or no connection at all.
    void set_generate_enabled(bool enabled);
    // The save offered for the form's key (a client just registered) until a
    // key field changes.
    void offer_save();

signals:
    void generate_requested();
    void save_requested();
    void new_keys_requested();
    // The name field's text, as typed or loaded: a saved configuration is named after it.
    void name_changed(const QString &name);

private:
    void _on_key_fields_changed();
    // The peer's own fields as they are empty for a new one; the save and the
    // new keys wait for a key or a loaded peer.
    void _clear_peer_fields();

    WgPeer current_peer;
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
};
