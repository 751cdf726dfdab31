#include "config.h"
#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("tillvoro-desk");
    QApplication::setOrganizationName("Tillvoro");
    Config::load();
    QLabel label(QStringLiteral("Tillvoro Desk"));
    label.resize(480, 320);
    label.show();
    return app.exec();
}
