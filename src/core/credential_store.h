#pragma once

// A remembered router password in the platform's credential store (the
// Secret Service on Linux): one entry per router and user, named by the
// caller. Nothing here throws, and nothing ever falls back to keeping the
// password in clear.
//
// Every call waits for the store at most `guard_ms`: a locked keyring whose
// unlock prompt nobody answers must not freeze the window, so such a call
// gives up with an error while the store's own request is left to finish on
// its own.

#include <QString>

#include <functional>
#include <optional>

class QObject;

struct CredentialResult {
    bool ok = false;
    QString error; // the store's description when !ok
};

struct CredentialRead {
    bool ok = false;
    std::optional<QString> password; // none when the store holds no entry
    QString error;                   // the store's description when !ok
};

class CredentialStore {
public:
    static constexpr int default_guard_ms = 5000;

    // The one entry of the program's earlier versions, which remembered a
    // single router.
    explicit CredentialStore(int guard_ms = default_guard_ms);
    explicit CredentialStore(const QString &entry, int guard_ms = default_guard_ms);

    CredentialRead read() const;
    // The same without waiting: `done` gets the answer on `context`'s thread
    // when the store gives it, and never when the store never answers (or
    // `context` is gone by then). No guard applies.
    void read_later(QObject *context, std::function<void(const CredentialRead &)> done) const;
    CredentialResult write(const QString &password) const;
    // Removing an entry that does not exist succeeds.
    CredentialResult remove() const;

private:
    QString entry;
    int guard_ms;
};
