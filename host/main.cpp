/*
 * Sets up the process, then lets Host run the event loop.
 */
#include "arguments.h"
#include "host.h"
#include "process_setup.h"
#include "qt_translations.h"

#include <QApplication>

int main(int argc, char** argv) {
    attachConsole();
    ComApartment com;
    // Taken before QApplication, which removes the options it understands.
    QList<QByteArray> arguments = commandLineArguments(argc, argv);

    QApplication app(argc, argv);
    // Host hides its window before teardown and calls exit itself.
    QApplication::setQuitOnLastWindowClosed(false);
    loadQtTranslations(app);

    // Declared after app, so its widgets are destroyed first.
    Host host(std::move(arguments));
    return host.run();
}
