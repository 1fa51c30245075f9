// The one widget application of the benchmark program, made by the first benchmark that paints.
#pragma once

#include <QApplication>

inline QApplication* BenchApplication()
{
    static QApplication* app = []
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "korvane_bench";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv); // lives to the end of the program
    }();
    return app;
}
