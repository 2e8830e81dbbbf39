#include "main_window.h"

void MainWindow::on_generate()
{
    // Built with the workflows.
}
