// Prints the translatable texts a language file lacks or no longer needs:
//   korvane_lngkeys [-s <source folder>] <file.lng>...
// (default source folder: the source tree this program was built from). Missing keys come out as
// "key=" lines ready to be filled in. Exit code 0 when every file is complete, 1 otherwise, 2 on bad use.
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include "LangKeys.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    QString sourceDir = QStringLiteral(KORVANE_SOURCE_DIR "/src");
    if (arguments.size() >= 2 && arguments.first() == u"-s")
    {
        sourceDir = arguments.at(1);
        arguments = arguments.mid(2);
    }
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (arguments.isEmpty() || !QFileInfo(sourceDir).isDir())
    {
        err << "usage: korvane_lngkeys [-s <source folder>] <file.lng>...\n";
        return 2;
    }
    const LangKeys::TSourceTexts texts = LangKeys::CollectSourceTexts(sourceDir);
    bool complete = true;
    for (const QString& file : arguments)
    {
        const LangKeys::TComparison comparison = LangKeys::CompareLanguageFile(texts, file);
        out << "; " << file << ": " << comparison.MissingMessages.size() << " missing and "
            << comparison.UnusedMessages.size() << " unused messages, " << comparison.MissingForms.size()
            << " missing and " << comparison.UnusedForms.size() << " unused form texts\n";
        out << LangKeys::Describe(texts, comparison);
        complete = complete && comparison.IsComplete();
    }
    return complete ? 0 : 1;
}
