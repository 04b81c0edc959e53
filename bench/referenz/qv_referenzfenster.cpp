// The plainest program the client is compared with at start-up: a Qt Widgets
// window of the same size, built with the same compiler settings.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("referenz"));
    window.resize(1024, 768);
    window.show();
    return app.exec();
}
