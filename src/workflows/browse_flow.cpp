#include "main_window.h"

void MainWindow::on_refresh_all()
{
    // Built with the workflows.
}

void MainWindow::_clear_peers_ui()
{
    // Built with the workflows.
}

void MainWindow::on_iface_changed(int)
{
    // Built with the workflows.
}

void MainWindow::populate_peers_for_iface(const QString &)
{
    // Built with the workflows.
}

void MainWindow::on_peer_selected(int)
{
    // Built with the workflows.
}
