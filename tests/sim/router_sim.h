#pragma once

// A RouterOS 7 API server on loopback, for the tests and for trying the window
// without a router. It runs in its own thread (the client under test blocks the
// thread it runs on), and every public method is thread-safe.
//
// Replies are RouterOS's own: a trap is "!trap =message=..." then "!done"; a
// command's ".tag=X" word comes back as ".tag=X" (no leading '=') on every
// sentence of its reply. A command the router does not have gets two traps,
// "no such command or directory (WORD)" and "no such command prefix". An add
// or set with an attribute the menu does not take, or a read-only one, is
// refused with "unknown parameter NAME", an add without what the menu needs
// with "missing value(s) of argument(s) NAMES"; either before any check of
// the values, and nothing is stored.
//
// Menus: /interface/wireguard, /interface/wireguard/peers, /ip/address,
// /ipv6/address (lists with print, add, set, remove) and /ip/cloud (one
// settings item without an .id: print and set), /system/scheduler (a list),
// /system/clock and /system/resource (print only, computed at the moment)
// and /log (print only). Item ids count per menu: *1,
// *2, ... A peer added through the API gets the attributes RouterOS reports
// for a new peer (disabled, dynamic, rx, tx, endpoints, responder), its
// keepalives (the client's too) as times; an IPv6 address its flags (advertise,
// eui-64, no-dad, invalid, dynamic, link-local, disabled) and actual-interface;
// an interface gets a key pair. The dynamic link-local fe80::/64 address
// RouterOS gives every running interface comes only from a fixture. print takes .proplist, count-only and RouterOS's query words (?name,
// ?-name, ?name=x, ?=name=x, ?<name=x, ?>name=x and ?# stack operations); a
// malformed query word is refused with "unknown parameter ?WORD".

#include "router_record.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class RouterSim {
public:
    enum class Transport {
        Plain,        // api, port 8728 on a router
        Tls,          // api-ssl with a certificate made at start-up
        TlsAnonymous, // api-ssl without a certificate: anonymous DH suites only
    };

    struct Options {
        Transport transport = Transport::Plain;
        QString user = QStringLiteral("admin");
        QString password;
        bool empty_reply = true;      // answer a print that finds nothing with !empty (RouterOS 7.18+)
        bool challenge_login = false; // the pre-6.43 MD5 challenge login
        bool peer_names = true;       // false: an earlier RouterOS 7, whose peers have no name
        // false: a RouterOS 7 before 7.12, whose peers keep no client fields
        // (client-address, client-dns, ...): an add or set naming one is
        // refused as an unknown parameter, and prints list none.
        bool client_fields = true;
        bool ipv6 = true; // false: a router without IPv6, whose /ipv6 menus are no such command
        // What /system/resource reports; from 7.10 on dates read and write as
        // 2027-01-31, before as jan/31/2027.
        QString version = QStringLiteral("7.16");
        // The API user's group: print needs read, add, set and remove write,
        // and a scheduler entry no policy its writer lacks.
        QStringList policy = {"local", "telnet", "ssh", "ftp", "reboot", "read", "write", "policy", "test",
                              "winbox", "password", "web", "sniff", "sensitive", "api", "romon", "rest-api"};
        QString certificate_host = QStringLiteral("localhost"); // the name the certificate is for
        quint16 port = 0;             // 0: any free port on 127.0.0.1
    };

    // Two constructors, not a defaulted argument: GCC rejects Options() as a
    // default argument inside the class whose member initializers it needs.
    RouterSim();
    explicit RouterSim(Options options);
    ~RouterSim();
    RouterSim(const RouterSim &) = delete;
    RouterSim &operator=(const RouterSim &) = delete;

    // Starts listening; false (with error()) when it cannot.
    bool start();
    quint16 port() const;
    QString error() const;
    // The self-signed certificate (PEM) of the Tls transport, so a test can
    // make the client trust it.
    QByteArray certificate_pem() const;

    // Content. Paths are RouterOS paths such as /interface/wireguard/peers.
    // A fixture replaces the whole content: a JSON object from path to a list
    // of items, each an object of attribute values (text, numbers, true/false),
    // e.g. {"/ip/address": [{"address": "10.8.0.1/24", "interface": "wg-demo"}]}.
    // Items get fresh .id values, counted from *1 in each menu again; items of
    // /ip/cloud get none. Attributes are stored as given, without the
    // defaults of an API add. load_demo loads the built-in demo.json.
    bool load_fixture(const QString &json_path, QString *error = nullptr);
    void load_demo();
    // Stored as given, with the menu's next .id; returns it (empty for /ip/cloud).
    QString add_item(const QString &path, const RouterRecord &attributes);
    QList<RouterRecord> items(const QString &path) const;
    // A peer as an API add of `given` stores it: RouterOS 7's report of a new
    // peer (disabled, dynamic, rx, tx, endpoints, responder), then `given`.
    static RouterRecord new_peer(const RouterRecord &given);
    void clear_items(const QString &path);
    // What the router changes by itself (traffic, a handshake) or another
    // administrator does: `attributes` written over the item with .id `id`,
    // or the item removed. False when the menu has no such item.
    bool set_item(const QString &path, const QString &id, const RouterRecord &attributes);
    bool remove_item(const QString &path, const QString &id);

    // Every command sentence received after login, in order, words as text.
    QList<QStringList> received() const;
    // The prints of /interface/wireguard/peers among received(): all of
    // them, and those without a query word, which print the whole list.
    struct PeerPrints {
        int all = 0;
        int full = 0;
    };
    PeerPrints peer_prints() const;
    // The bytes of the reply sentences sent since the last clear_received
    // (which clears both): what a router's API prints for the work.
    qint64 bytes_sent() const;
    void clear_received();
    int connections_accepted() const;
    // Connections the simulator has closed (its own close or the client's):
    // a test waits on this before it relies on the client having seen a close.
    int connections_closed() const;

    // Misbehaviour: each switch applies once (refuse_next_add `count` times,
    // go_silent_after until ended), to the next matching command: the one it
    // names, or any command (/login included) when it names none. Arming a
    // switch again replaces what it held.
    // Stall, garbage, oversized length, control byte and endless do not apply
    // the command; garbage closes the connection after the bytes, a stalled
    // connection reads nothing more.
    // The next `count` adds, any menu, after `passing` adds taken as usual.
    void refuse_next_add(const QString &message, int count = 1, int passing = 0);
    // The next `count` sets, any menu.
    void refuse_next_set(const QString &message, int count = 1);
    // The next removal, any menu.
    void refuse_next_remove(const QString &message);
    void drop_connection_after(int reply_sentences);              // close after sending this many more sentences
    // Answer the first `passing` matching commands (e.g.
    // "/interface/wireguard/peers/add") in full; apply the next one, then
    // close without answering.
    void drop_before_reply_to_next(const QString &command, int passing = 0);
    // Answer this many more commands, on any connection; from then on read
    // every command on every connection, the /login of a new one included,
    // and neither apply nor answer it: connections stay open and silent. A
    // negative count ends the silence.
    void go_silent_after(int commands);
    void stall_next_reply(const QString &command = QString());           // read the command, never answer
    void send_garbage_next(const QString &command = QString());          // answer with bytes that are not API
    // Answer with `bytes` as they are and keep the connection open, as another
    // service on the port would (a web server waiting for the rest of a request).
    void send_foreign_next(const QByteArray &bytes, const QString &command = QString());
    void send_oversized_length_next(const QString &command = QString()); // a length prefix claiming about 4 GiB
    void send_control_byte_next(const QString &command = QString());     // a first length byte of 0xF8 or above
    void cut_word_next(const QString &command = QString());              // apply it, send its reply up to the middle of the first sentence's last word, then close
    // !re items with the command's tag, never !done: as fast as the client
    // reads, or with an interval one item every `interval_ms`.
    void endless_reply_next(const QString &command = QString(), int interval_ms = 0);
    // !fatal in the middle of the next print (after its first !re), or of the
    // reply to `command` when one is named, then close; the first `passing`
    // matching commands are answered in full.
    void fatal_next(const QString &reason, const QString &command = QString(), int passing = 0);
    void drip_next_reply(int ms_per_byte, const QString &command = QString());
    // The next connection gets an HTTP error page and a close in place of the
    // TLS handshake or the API: what a client meets on a wrong port.
    void send_garbage_on_next_connection();
    void set_empty_reply(bool enabled);

    // The router's own clock, not the host's: its wall time (date and time
    // as they are, whatever the QDateTime's zone) and its zone. It starts at
    // 2026-06-01 12:00:00, +03:00, and moves only when a test moves it.
    void set_clock(const QDateTime &local, int gmt_offset_seconds,
                   const QString &time_zone = QStringLiteral("Europe/Sofia"));
    QDateTime clock() const; // the wall time, in Qt::UTC
    void set_user_policy(const QStringList &policy);
    // Time passing: every enabled /system/scheduler entry due within the span
    // runs, in the order they fall due; a one-off entry (interval 0s) once.
    // Scripts know peers/disable [find public-key="K"], peers/set [find
    // public-key="K"] disabled=yes and :log info|warning "TEXT"; any other
    // statement logs a script error and the script does nothing. The log is
    // /log (time, topics, message).
    void advance_clock(qint64 seconds);
    // A reboot: open connections drop, the state stays, the clock moves on
    // by `seconds_down` without running what fell due meanwhile, then the
    // entries with start-time=startup run.
    void restart(qint64 seconds_down);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
