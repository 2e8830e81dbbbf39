#include "address.h"
#include "main_window.h"

// In a file of its own so that only the workflows that compose comments pull
// in the address code.
std::optional<QString> MainWindow::_compose_comment(const QString &base_comment,
                                                    const QString &addr_cidr)
{
    return compose_comment(base_comment, addr_cidr);
}
