#pragma once

#include <QStringList>

#include <memory>
#include <vector>

class QTranslator;

// The window's texts and Qt's own (its buttons and file dialog) in one
// language, "bg" or "en", for as long as this object lives.
class WindowLanguage {
public:
    explicit WindowLanguage(const QString &language);
    ~WindowLanguage();
    WindowLanguage(const WindowLanguage &) = delete;
    WindowLanguage &operator=(const WindowLanguage &) = delete;

    // The translations that could not be loaded; their texts stay as written.
    QStringList missing() const { return not_loaded; }

    // The language of the living WindowLanguage, "bg" (the texts as written) when none lives.
    static QString current();

private:
    void load(const QString &name, const QString &folder);

    std::vector<std::unique_ptr<QTranslator>> translators;
    QStringList not_loaded;
    QString before; // the language it replaced, back when it ends
};
