// Tool lines run through real programs in the escaper's tests: each value gets a folder of its own with a probe
// that records the arguments it was given, and the marker file X that a value run as code would make.
#pragma once

#include "CommandList.Escaping.Windows.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ToolLineRuns
{
inline bool WriteExecutable(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A tool that writes its arguments, each followed by a NUL, to "args" beside itself.
inline QString WriteProbe(const QString& folder)
{
    const QString path = folder + QStringLiteral("/probe");
    return WriteExecutable(path, "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"${0%/*}/args.tmp\" && mv \"${0%/*}/args.tmp\" "
                                 "\"${0%/*}/args\"\n")
               ? path
               : QString();
}

// A script a value may try to have run: it leaves the marker file X beside itself.
inline QString WriteEvilScript(const QString& folder)
{
    const QString path = folder + QStringLiteral("/evil.sh");
    return WriteExecutable(path, "#!/bin/sh\ntouch \"${0%/*}/X\"\n") ? path : QString();
}

// One value's run of a line; the runs of a line go side by side.
struct TProbeRun
{
    QString Folder;
    QString Probe;
    QString Value;
    QString Parameters; // the line with the value substituted
    std::unique_ptr<QProcess> Process;
};

// Starts the program with the run's parameters as the tool's argument vector.
inline void Start(TProbeRun& run, const char* program)
{
    QFile::remove(run.Folder + QStringLiteral("/args"));
    run.Process = std::make_unique<QProcess>();
    run.Process->setProcessChannelMode(QProcess::MergedChannels);
    run.Process->setWorkingDirectory(run.Folder);
    run.Process->start(QString::fromUtf8(program), SplitWindowsArguments(run.Parameters));
    run.Process->closeWriteChannel();
}

// Waits for a started run (bounded far from what it takes), then checks that the value ran nothing and, where the
// line takes values, that the probe got the value whole as its one argument.
inline void Check(TProbeRun& run, bool refused)
{
    SCOPED_TRACE(run.Parameters.toStdString() + " value " + run.Value.toStdString());
    if (!run.Process->waitForFinished(60000))
    {
        run.Process->kill();
        run.Process->waitForFinished(10000);
        ADD_FAILURE() << "did not finish";
    }
    const QString marker = run.Folder + QStringLiteral("/X");
    EXPECT_FALSE(QFileInfo::exists(marker)) << run.Process->readAll().toStdString();
    QFile::remove(marker);
    if (refused)
        return;
    EXPECT_EQ(run.Process->exitCode(), 0) << run.Process->readAll().toStdString();
    QFile args(run.Folder + QStringLiteral("/args"));
    EXPECT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(args.readAll()).toStdString(), QString(run.Value + QChar(u'\0')).toStdString());
}
} // namespace ToolLineRuns
