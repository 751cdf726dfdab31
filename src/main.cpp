#include "config.h"
#include "pages/start_up.h"
#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("tillvoro-desk");
    QApplication::setOrganizationName("Tillvoro");
    Config::load();  // the settings file, before anything reads Config
    return StartUp::exec(app);
}
