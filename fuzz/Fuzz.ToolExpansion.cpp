// A tool's parameter template with row values, substituted and escaped for each kind of program, then read
// back with that program's rules (CommandLineOracle.h): every value must land whole in its own place and never
// where an operator, an expansion or a reader of code would act on it.
//
// Input: the template and up to ten values (computer name, computer address, user name, password, path,
// session user, session domain, client name, client address, process name), separated by NUL bytes.
#include "CommandLineOracle.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList parts =
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split(QChar(u'\0'));
    const QString& templ = parts.first();
    const QStringList values = parts.mid(1, 10);
    const QString verdict = CommandLineOracle::CheckEveryProgram(templ, values);
    if (!verdict.isEmpty())
    {
        std::fprintf(stderr, "%s\n", verdict.toUtf8().constData());
        __builtin_trap();
    }
    return 0;
}
