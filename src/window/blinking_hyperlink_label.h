#pragma once

#include <QLabel>
#include <QString>

class QMouseEvent;
class QTimer;

// A label that opens `url` on a press of any mouse button and alternates its
// text colour every two seconds to draw the eye.
class BlinkingHyperlinkLabel : public QLabel {
    Q_OBJECT

public:
    BlinkingHyperlinkLabel(const QString &text, const QString &url, QWidget *parent = nullptr);

    void toggle_visibility();

    QString url;
    bool visible;
    QTimer *timer;

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
