#pragma once

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QString>

#include <functional>
#include <utility>

// A header widget whose own press and move handlers are the window's. The
// window's event filter sees every event first; these run only for what it
// lets through.
template <class Base>
class HeaderPart : public Base {
public:
    using MouseHandler = std::function<void(QMouseEvent *)>;

    HeaderPart(MouseHandler press, MouseHandler move)
        : on_press(std::move(press)), on_move(std::move(move))
    {
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { on_press(event); }
    void mouseMoveEvent(QMouseEvent *event) override { on_move(event); }

private:
    MouseHandler on_press;
    MouseHandler on_move;
};

using HeaderFrame = HeaderPart<QFrame>;
using HeaderLabel = HeaderPart<QLabel>;

// The look of the header's buttons: the close button's, which the window's
// own buttons (minimise, maximise) share.
inline QString header_button_style()
{
    return QStringLiteral("QPushButton { background:#e6e6e6; border:1px solid #b0b0b0; padding:4px; } "
                          "QPushButton:hover { background:#f2dede; }");
}

// A button of the header that shows a glyph of the title bar (no text): its
// tooltip names it, and screen readers read that name.
inline QPushButton *header_glyph_button(const QString &name)
{
    auto *button = new QPushButton;
    button->setFixedSize(28, 28);
    button->setStyleSheet(header_button_style());
    button->setToolTip(name);
    button->setAccessibleName(name);
    return button;
}
