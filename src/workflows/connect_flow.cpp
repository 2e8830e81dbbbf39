#include "main_window.h"

void MainWindow::on_tls_toggled(bool)
{
    // Built with the workflows.
}

void MainWindow::on_connect()
{
    // Built with the workflows.
}

void MainWindow::load_settings()
{
    // Built with the workflows.
}

void MainWindow::save_settings()
{
    // Built with the workflows.
}
