/*
 * Times TLangChanger::T on a text the loaded language holds and on one it lacks. Each benchmark
 * first calls EnsureLanguage, which writes a generated file and hands it to the shared
 * TLangChanger instance, so loading stays outside the timed loops.
 */
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "LangChanger.Core.h"

namespace BenchLangChanger
{
// A language of 2000 messages, loaded once for every benchmark of this file.
void EnsureLanguage()
{
    static QTemporaryDir dir;
    static bool loaded = false;
    if (loaded)
        return;
    QByteArray content("[Messages]\n");
    for (int i = 0; i < 2000; ++i)
        content +=
            "Message number " + QByteArray::number(i) + " of the program=Meldung " + QByteArray::number(i) + "\n";
    const QString path = dir.filePath(QStringLiteral("bench.lng"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    // Closing flushes the buffered lines, so SetLangFile is given the path of a completely written
    // file.
    file.close();
    TLangChanger::Instance().SetLangFile(path);
    loaded = true;
}
} // namespace BenchLangChanger

static void BM_TranslateHit(benchmark::State& state)
{
    BenchLangChanger::EnsureLanguage();
    // Number 1234 is within the generated 0 to 1999, so the file has this text.
    const QString text = QStringLiteral("Message number 1234 of the program");
    for (auto _ : state)
        benchmark::DoNotOptimize(TLangChanger::T(text));
}
BENCHMARK(BM_TranslateHit)->ThreadRange(1, 4);

static void BM_TranslateMissWithEnter(benchmark::State& state)
{
    BenchLangChanger::EnsureLanguage();
    const QString text = QStringLiteral("Not translated{ENTER}second line");
    for (auto _ : state)
        benchmark::DoNotOptimize(TLangChanger::T(text));
}
BENCHMARK(BM_TranslateMissWithEnter);
