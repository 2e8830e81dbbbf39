#include "main_window.h"

void MainWindow::on_update_peer()
{
    // Built with the workflows.
}
