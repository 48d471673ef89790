#pragma once
// One QApplication for the whole test program, offscreen unless told otherwise.
#include <QApplication>
#include <QCoreApplication>

namespace testing_qt {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "tovikset-tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: Qt's thread data must outlive every static of the test program.
    static QApplication* instance = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return *instance;
}

// A test fixture's first base, so the application exists before any Qt member is built.
struct WithApp {
    WithApp() { app(); }
};

// Delivers what is queued (posted events, window system events) without waiting.
inline void flush() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace testing_qt
