#include "blinking_hyperlink_label.h"

#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

BlinkingHyperlinkLabel::BlinkingHyperlinkLabel(const QString &text, const QString &url,
                                               QWidget *parent)
    : QLabel(text, parent), url(url), visible(true), timer(nullptr)
{
    setStyleSheet(QStringLiteral(
        "color: green; font-weight: bold; background: transparent; padding: 2px;"));
    setCursor(Qt::PointingHandCursor);
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &BlinkingHyperlinkLabel::toggle_visibility);
    timer->start(2000);
}

void BlinkingHyperlinkLabel::toggle_visibility()
{
    visible = !visible;
    // Only the colour alternates; the text never disappears.
    setStyleSheet(visible
                      ? QStringLiteral("color: #1a7f1a; font-weight: bold; background: "
                                       "transparent; padding: 2px;")
                      : QStringLiteral("color: #c62828; font-weight: bold; background: "
                                       "transparent; padding: 2px;"));
}

void BlinkingHyperlinkLabel::mousePressEvent(QMouseEvent *)
{
    // Without a browser there is nothing useful to tell the user.
    QDesktopServices::openUrl(QUrl(url));
}
