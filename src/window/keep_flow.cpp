#include "main_window.h"

#include "client_output.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSessionManager>

// The window answers the session's end itself. Qt's fallback would close it at
// every logout, asking a second time, and end the program even when another
// program then stops the logout.
void MainWindow::_watch_session_end()
{
    QGuiApplication::setFallbackSessionManagementEnabled(false);
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        on_session_ending({[&manager] { return manager.allowsInteraction(); },
                           [&manager] { manager.release(); }, [&manager] { manager.cancel(); }});
    });
}

bool MainWindow::_may_drop_client()
{
    if (!client_output->unkept())
        return true;
    QMessageBox box(QMessageBox::Warning, tr("Клиентът не е запазен"),
                    tr("Конфигурацията на клиента %1 не е нито копирана, нито записана. Частният му "
                       "ключ не съществува никъде другаде: ако продължите, ключът се губи и на "
                       "клиента ще трябват нови ключове.\nВърнете се, за да копирате или запишете "
                       "конфигурацията.")
                        .arg(client_output->unkept_client()),
                    QMessageBox::Cancel | QMessageBox::Discard, this);
    box.button(QMessageBox::Cancel)->setText(tr("&Назад"));
    box.button(QMessageBox::Discard)->setText(tr("&Откажи се от ключа"));
    // Enter and Esc both go back: only a deliberate choice loses the key.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    if (box.exec() != QMessageBox::Discard)
        return false;
    client_output->give_up();
    return true;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (_may_drop_client())
        event->accept();
    else
        event->ignore();
}

void MainWindow::on_session_ending(const SessionEnd &session)
{
    // Asked for only when there is something to ask: the session waits on it.
    // Without leave to ask, the session ends as the user began it.
    if (!client_output->unkept() || !session.may_interact())
        return;
    if (_may_drop_client())
        session.release();
    else
        session.cancel();
}
