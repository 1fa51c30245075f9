#include "App.NoDisplay.h"

#include "LangChanger.Core.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdio>
#include <utility>

#include <unistd.h>

namespace AppNoDisplay
{
// The platform plugin's own messages while the application object is built: told only if a display opens.
struct THeldMessage
{
    QtMsgType Type;
    QByteArray File;
    int Line;
    QByteArray Function;
    QByteArray Category;
    QString Message;
};

QtMessageHandler Previous = nullptr;
QList<THeldMessage> Held;

void PassOn(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (Previous)
        Previous(type, context, message);
    else
    {
        const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
}

void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Qt's end of a start without any platform it could open.
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin")))
    {
        const QByteArray text = NoDisplayText().toLocal8Bit() + '\n';
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        std::fflush(stderr);
        // The services started before the window are not ended one by one: there is nothing of the user's yet.
        _exit(1);
    }
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArray();
    if (category.startsWith("qt.qpa"))
    {
        Held.append({type, QByteArray(context.file), context.line, QByteArray(context.function), category, message});
        return;
    }
    PassOn(type, context, message);
}
} // namespace AppNoDisplay

QString NoDisplayText()
{
    return TLangChanger::T(
        QStringLiteral("Korvane couldn't open a display, so it can't show its window. Start it in a desktop "
                       "session, set DISPLAY (or WAYLAND_DISPLAY) to a display that runs, or start it with "
                       "xvfb-run."));
}

TNoDisplayGuard::TNoDisplayGuard()
{
    FPrevious = qInstallMessageHandler(&AppNoDisplay::Handle);
    AppNoDisplay::Previous = FPrevious;
}

TNoDisplayGuard::~TNoDisplayGuard()
{
    qInstallMessageHandler(FPrevious);
    for (const AppNoDisplay::THeldMessage& held : std::exchange(AppNoDisplay::Held, {}))
    {
        const QMessageLogContext context(held.File.constData(), held.Line, held.Function.constData(),
                                         held.Category.constData());
        AppNoDisplay::PassOn(held.Type, context, held.Message);
    }
    AppNoDisplay::Previous = nullptr;
}
