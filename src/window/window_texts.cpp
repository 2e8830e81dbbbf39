#include "window_texts.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

QStringList window_texts(const QWidget &window)
{
    QStringList texts{QStringLiteral("window title: ") + window.windowTitle()};
    for (const QWidget *widget : window.findChildren<QWidget *>()) {
        const QString where = widget->objectName() + QStringLiteral(": ");
        QStringList own{widget->toolTip(), widget->accessibleName(), widget->accessibleDescription()};
        if (auto *label = qobject_cast<const QLabel *>(widget))
            own << label->text();
        if (auto *button = qobject_cast<const QAbstractButton *>(widget))
            own << button->text();
        if (auto *line = qobject_cast<const QLineEdit *>(widget))
            own << line->placeholderText() << line->text();
        if (auto *editor = qobject_cast<const QPlainTextEdit *>(widget))
            own << editor->placeholderText();
        if (auto *box = qobject_cast<const QGroupBox *>(widget))
            own << box->title();
        for (const QString &text : own)
            if (!text.isEmpty())
                texts << where + text;
    }
    return texts;
}
