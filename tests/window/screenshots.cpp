// The README's pictures of the window, made anew: the window as it starts,
// and after generating a client on the demo router, its peer table with
// their status, as a user does it
// (connect, type a name, press the generate button), in Bulgarian and in
// English, filling a laptop's screen (scripts/screenshots.sh gives it
// 1366 x 768). Not a test: run it through scripts/screenshots.sh.

#include "window_language.h"
#include "workflow_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>

#include <cstdio>

namespace {

bool save(MainWindow &w, const QString &path)
{
    w.setGeometry(w.screen()->availableGeometry());
    QTest::qWait(50); // let the layout settle before the picture is taken
    if (w.grab().save(path))
        return true;
    std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
    return false;
}

// `suffix` tells the language's pictures apart: "" for Bulgarian, "-en".
bool shoot(const QString &folder, const QString &language, const QString &suffix)
{
    const WindowLanguage texts(language);
    RouterSim::Options demo_router;
    demo_router.port = 8728; // as the walk-through has it
    WorkflowFixture f(WorkflowFixture::Content::Demo, demo_router);
    // The demo's peers as a router in use reports them: one connected a
    // minute ago, the other disabled since days.
    const QList<RouterRecord> peers = f.sim.items(demo::peers);
    f.sim.set_item(demo::peers, peers.at(0).value(QStringLiteral(".id")),
                   {{"current-endpoint-address", "203.0.113.9"}, {"current-endpoint-port", "51820"},
                    {"last-handshake", "1m12s"}, {"rx", "50331648"}, {"tx", "3145728"}});
    f.sim.set_item(demo::peers, peers.at(1).value(QStringLiteral(".id")),
                   {{"last-handshake", "3d4h"}, {"rx", "734003"}, {"tx", "91226"}, {"disabled", "true"}});
    // A dual-stack tunnel: the new client gets a host of each family.
    f.sim.add_item(QStringLiteral("/ipv6/address"),
                   {{"address", "fd00:8::1/64"}, {"interface", demo::iface}});
    f.w.show();
    if (!QTest::qWaitForWindowExposed(&f.w)
        || !save(f.w, folder + QStringLiteral("/window%1.png").arg(suffix)))
        return false;

    // As the README's walk-through has it.
    f.fill_connection_fields();
    QTest::mouseClick(parts(f.w).connect_btn, Qt::LeftButton);
    parts(f.w).peer_name->setText(QStringLiteral("phone2"));
    QTest::mouseClick(parts(f.w).gen_btn, Qt::LeftButton);
    return save(f.w, folder + QStringLiteral("/generated%1.png").arg(suffix));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: screenshots FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    return shoot(folder, QStringLiteral("bg"), QString())
                   && shoot(folder, QStringLiteral("en"), QStringLiteral("-en"))
               ? 0
               : 1;
}
