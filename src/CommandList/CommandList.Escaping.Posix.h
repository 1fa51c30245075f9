// POSIX programs: a value followed through every shell script, launcher, ssh remote command and su or watch
// command it reaches, from the program a tool starts to the one that receives it, and quoted once for each
// script it passes (inner level first), then for the Windows argument split of the tool's parameters. Where
// a level would hand the value to a reader not modelled (an interpreter, a runner, an evaluating builtin, a
// variable later run, a pipe into a shell), or where the value would choose the program, the script or an
// option, it is refused.
#pragma once

#include <QString>
#include <QStringView>

namespace Escaping
{
// done: the parameter line as built up to the placeholder; rest: the template after it; programName: the
// program the tool starts, as the program table is keyed.
bool EscapeForPosix(QStringView done, QStringView rest, const QString& value, const QString& programName,
                    bool followedByQuote, QString& escaped);
} // namespace Escaping
