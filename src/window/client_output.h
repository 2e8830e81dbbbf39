#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// The client's configuration on its way out of the window: the editor with
// its QR code, and the copy and save buttons (in a widget of their own, which
// the frame places beside the form's buttons). It offers a configuration to
// copy, save or scan only when a client can use it; a copy leaves the
// clipboard again after a while, and a save is the owner's file only. It
// reads nothing of the form: the frame tells it the client's name.
class ClientOutput : public QWidget {
    Q_OBJECT

public:
    explicit ClientOutput(QWidget *parent = nullptr);
    // A configuration still on the clipboard leaves it with the window.
    ~ClientOutput() override;

    // `conf` in the editor and its code beside it; throws when the code cannot
    // be made (the label then says why).
    void show_conf(const QString &conf);
    // The configuration shown stays, but is not offered: `reason` stands in
    // the code's place until the editor is emptied or another is shown.
    void withhold(const QString &reason);
    // No configuration, and no client just made.
    void clear();
    // The configuration shown is a client just made (generated, or given new
    // keys): its private key is nowhere else until the configuration is copied
    // or saved. `client` names it to the user; `public_key` is its peer's.
    // Only a copy, a save or clear() keeps it no more; edits by hand do not.
    void mark_unkept(const QString &client, const QString &public_key);
    // A client just made is shown and neither copied nor saved. One whose
    // configuration is withheld is not: nothing could keep it, and no peer on
    // the router holds its key.
    bool unkept() const;
    // The name given to mark_unkept.
    QString unkept_client() const;
    // Whether the unkept client is the peer with `public_key`.
    bool unkept_client_has_key(const QString &public_key) const;
    // The user gave the client up: nothing asks about it again.
    void give_up();
    // The client's name, which the saved file is named after.
    void set_client_name(const QString &name);
    // How long a copied configuration stays on the clipboard; tests shorten it.
    int clipboard_clear_ms() const;
    void set_clipboard_clear_ms(int ms);

    // The editor's text to the clipboard, marked as a secret; nothing without text.
    void copy();
    // The editor's text to a file the user chooses, readable by the owner only;
    // nothing without text.
    void save();

signals:
    // The configuration is on the clipboard, and its time there has begun.
    void copied();
    // The configuration is written to `path`.
    void saved(const QString &path);

private:
    void _show_qr(const QString &conf);
    void _redraw_qr();
    void _on_text_changed();
    QString _why_not_offered(const QString &conf) const;
    void _clear_copied();

    QLabel *qr_label = nullptr;
    QPlainTextEdit *conf_text = nullptr;
    QPushButton *copy_btn = nullptr;
    QPushButton *save_btn = nullptr;
    QTimer *qr_redraw_timer = nullptr;
    QTimer *clipboard_clear_timer = nullptr;
    int clear_ms = 60000;
    QString copied_conf; // cleared from the clipboard only while the clipboard still holds it
    QString client_name;
    // The client just made and not yet kept; empty when there is none.
    QString unkept_name;
    QString unkept_key;
    // Why the configuration shown is not offered to copy, save or scan (a
    // client the router does not hold); empty when it is.
    QString conf_withheld;
};
