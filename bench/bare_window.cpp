// The baseline of bench_start: a bare Qt window of the main window's size, built with the
// same flags as the program. What any Qt program pays before its first window maps.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Brivane开源集"));
    window.move(30, 30);
    window.resize(1180, 760);
    window.show();
    return QApplication::exec();
}
