#pragma once

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>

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
