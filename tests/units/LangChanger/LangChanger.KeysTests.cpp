/*
 * Checks the language key tool at both of its steps: which texts it gathers from C++ source, and
 * how these compare with a .lng file. One test feeds it source held in a raw string, one fills the
 * gathered texts by hand, and the last runs both steps over the real tree. Messages map a text to
 * the place it was found, and form texts map a form key to its caption. CompareLanguageFile sets
 * both against a file, and Describe turns the outcome into text.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "LangKeys.h"

namespace
{
using namespace Qt::StringLiterals;

// Climbs three folders from this source file, so the tree it was compiled from must still be there
// at run time. canonicalPath gives an empty string when the folder does not exist.
QString SourceRoot()
{
    return QDir(QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + u"/../../.."_s).canonicalPath();
}

// Sets calls that translate beside lookalikes that must be left out: a comment, a plain array
// string, a format argument and a call to an unrelated function.
TEST(LangKeys, FindsTheTextsOfEveryKindOfCall)
{
    LangKeys::TSourceTexts texts;
    LangKeys::CollectFromSource(uR"cpp(
// T("in a comment") is no use
QString Tr(const char* text) { return TLangChanger::T(QString::fromUtf8(text)); }
QString Caption(const QString& prefix, int count) { return Tr(prefix) + QString::number(count); }
const char* const Captions[] = {LANG_TEXT("Servers"), "not a text"};
TDlgDemo::TDlgDemo(QWidget* parent)
{
    const auto t = [](const char* text) { return TLangChanger::T(QString::fromLatin1(text)); };
    label->setText(TLangChanger::T(QStringLiteral("Line one{ENTER}line \"two\"")));
    Format(TranslateText("Joined " "text %s"), {QStringLiteral("argument")});
    auto* box = DemoNamed(new QGroupBox(QStringLiteral("Behavior"), this), "gbBehavior");
    auto* edit = DemoNamed(new QLineEdit(QStringLiteral("139"), this), "edPort");
    Caption("Refresh", 2);
    setObjectName(t("Lambda"));
    const QChar quote = '"';
    Tr(filtered ? "Nothing matches" : "Empty");
    WTSColumnCaptions::Translated("Server,CPU usage");
    Ignored("Not translated");
    ShowLangText(label, TLangText("Kept %s", {QStringLiteral("not a key")}));
}
TBase::TBase(QWidget* owner, const QString& description) : QWidget(owner), FCount{0}
{
    label->setText(TLangChanger::T(description));
}
TDerived::TDerived(QWidget* owner) : TBase(owner, QStringLiteral("Base description")) {}
)cpp"_s,
                                u"Demo.cpp"_s, texts);
    // "Refresh" is found through two wrappers, Caption to Tr to T, and "Base description" through
    // the base constructor's parameter. Adjacent literals are joined, while "Server,CPU usage"
    // gives two keys, split at the comma.
    EXPECT_EQ(
        texts.Messages.keys(),
        (QStringList{u"Base description"_s, u"CPU usage"_s, u"Empty"_s, u"Joined text %s"_s, u"Kept %s"_s, u"Lambda"_s,
                     u"Line one{ENTER}line \"two\""_s, u"Nothing matches"_s, u"Refresh"_s, u"Server"_s, u"Servers"_s}));
    EXPECT_EQ(texts.Messages.value(u"Servers"_s), u"Demo.cpp:5"_s);
    // The class TDlgDemo gives the prefix DlgDemo. The line edit's "139" yields no form text.
    EXPECT_EQ(texts.FormTexts.keys(), QStringList{u"DlgDemo.gbBehavior.Caption"_s});
    EXPECT_EQ(texts.FormTexts.value(u"DlgDemo.gbBehavior.Caption"_s), u"Behavior"_s);
}

TEST(LangKeys, ReportsMissingAndUnusedKeysAsTheFileWritesThem)
{
    LangKeys::TSourceTexts texts;
    // "[Bracket" matches the file's {LB}Bracket, so it must turn up neither as missing nor as
    // unused.
    texts.Messages = {{u"a=b"_s, u"x.cpp:1"_s}, {u"Kept"_s, u"x.cpp:2"_s}, {u"[Bracket"_s, u"x.cpp:3"_s}};
    texts.FormTexts = {{u"Frame.lbl.Caption"_s, u"Label"_s}};
    QTemporaryDir dir;
    const QString file = dir.filePath(u"Test.lng"_s);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("[Translations]\nFrame.old.Caption=Alt\n[Messages]\nKept=Behalten\n{LB}Bracket=Klammer\nGone=Weg\n");
    // Closing flushes the buffer; otherwise the comparison could read an incomplete file.
    out.close();

    const LangKeys::TComparison comparison = LangKeys::CompareLanguageFile(texts, file);
    EXPECT_EQ(comparison.MissingMessages, QStringList{u"a=b"_s});
    EXPECT_EQ(comparison.UnusedMessages, QStringList{u"Gone"_s});
    EXPECT_EQ(comparison.MissingForms, QStringList{u"Frame.lbl.Caption"_s});
    EXPECT_EQ(comparison.UnusedForms, QStringList{u"Frame.old.Caption"_s});
    EXPECT_FALSE(comparison.IsComplete());
    const QString described = LangKeys::Describe(texts, comparison);
    // An equals sign inside a key would end it too early in the file, hence {EQ} in the proposed
    // line.
    EXPECT_TRUE(described.contains(u"; x.cpp:1\na{EQ}b=\n"_s)) << described.toStdString();
    EXPECT_TRUE(described.contains(u"Frame.lbl.Caption=Label\n"_s));
}

// Every shipped language holds exactly the texts the sources translate. When this fails, run
// build/bin/korvane_lngkeys languages/<file>.lng for the list to fill in.
TEST(LangKeys, EveryShippedLanguageIsWhole)
{
    const QString root = SourceRoot();
    const LangKeys::TSourceTexts texts = LangKeys::CollectSourceTexts(root + u"/src"_s);
    // Stops here if the root was wrong: with no texts, the files' keys would be reported as unused
    // and hide the real cause.
    ASSERT_GT(texts.Messages.size(), 500);
    for (const QString& name : QDir(root + u"/languages"_s).entryList({u"*.lng"_s}, QDir::Files))
    {
        if (name == u"English.lng")
            continue; // the sources' own language: it names itself and translates nothing
        const LangKeys::TComparison comparison = LangKeys::CompareLanguageFile(texts, root + u"/languages/"_s + name);
        EXPECT_TRUE(comparison.IsComplete()) << name.toStdString() << ":\n"
                                             << LangKeys::Describe(texts, comparison).toStdString();
    }
}
} // namespace
