#include "main_window.h"

QString MainWindow::client_endpoint()
{
    // Built with the workflows.
    return {};
}

void MainWindow::show_conf_and_qr(const QString &)
{
    // Built with the workflows.
}

void MainWindow::_refresh_conf_and_qr(const QString &, const QString &)
{
    // Built with the workflows.
}

void MainWindow::on_copy_conf()
{
    // Built with the workflows.
}

void MainWindow::on_save_conf()
{
    // Built with the workflows.
}
