/*
 * Checks the language engine and its file format apart from the translation of real forms. Most
 * tests write a small .lng file to a temporary folder, load it with SetLangFile and compare what
 * the lookups return; the others exercise the file parser, the text splitter and the class naming
 * directly. The engine is a single shared instance, so the file loaded by one test would change
 * the texts of the next unless it is cleared. The failure cases differ on purpose: a missing file
 * keeps the old texts, an undecodable one removes them, and a translation with unfitting
 * placeholders is dropped alone.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include "Common.Format.h"
#include "LangChanger.Core.h"
#include "TestSupport.h"

namespace
{
using namespace Qt::StringLiterals;

// Every test starts and ends with no language, so other suites see T as the identity.
class LangChangerCore : public ::testing::Test
{
protected:
    // Instance() also creates the engine again if an earlier test released it.
    void SetUp() override { TLangChanger::Instance().SetLangFile(QString()); }
    void TearDown() override { TLangChanger::Instance().SetLangFile(QString()); }

    // Opening with WriteOnly truncates, so a second call with the same name replaces the content.
    // The file is closed when the function returns, so the engine reads it complete.
    QString WriteFile(const QString& name, const QByteArray& content)
    {
        QString path = FDir.filePath(name);
        QFile file(path);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // GoogleTest builds a new fixture for each test, so every test has its own folder, deleted
    // along with the fixture.
    QTemporaryDir FDir;
};

// T replaces {ENTER} itself and works without an engine, whereas TranslateMessage returns a text
// it has no translation for exactly as it was given.
TEST_F(LangChangerCore, TTurnsEnterIntoLineBreakWithOrWithoutEngine)
{
    TLangChanger::ReleaseInstance();
    EXPECT_FALSE(TLangChanger::IsInstanceAlive());
    EXPECT_EQ(TLangChanger::T(u"First{ENTER}Second"_s), u"First\nSecond"_s);
    EXPECT_EQ(TLangChanger::Instance().TranslateMessage(u"a{ENTER}b"_s), u"a{ENTER}b"_s); // creates it again
    EXPECT_TRUE(TLangChanger::IsInstanceAlive());
    EXPECT_EQ(TLangChanger::T(u"x{ENTER}{ENTER}y"_s), u"x\n\ny"_s);
}

TEST_F(LangChangerCore, LooksUpBothSectionsWithEscapedKeysAndValues)
{
    // The line ends are mixed deliberately: CRLF, a bare LF and a bare CR must all end a line. If
    // CR did not, the "[messages]" header would become part of the Form.Hint value. The first
    // plain "=" splits a line, so "Width {EQ} %d=Breite = %d" gives the key "Width = %d" and the
    // value "Breite = %d". A key that begins with "[" needs {LB}, or its line would read as a
    // section header.
    const QString path = WriteFile(u"German.lng"_s, "\xEF\xBB\xBF; comment line\r\n"
                                                    "[Metadata]\r\n"
                                                    "NativeName=Deutsch\r\n"
                                                    "[Messages]\r\n"
                                                    "  Cancel   =   Abbrechen  \r\n"
                                                    "Width {EQ} %d=Breite = %d\r\n"
                                                    "{LB}Server{EQ}1]=[Rechner=1]\r\n"
                                                    "Line one{ENTER}Line two=Zeile eins{ENTER}Zeile zwei\r\n"
                                                    "Save=Speichern\r\n"
                                                    "Save=Sichern\r\n"
                                                    "Keep\u00A0space=\u00A0mit Leerzeichen\u00A0\r\n"
                                                    "no equals sign here\r\n"
                                                    "; Ignored=Nein\r\n"
                                                    "[Translations]\r\n"
                                                    "DlgTaskPrompt.btnCancel.Caption=Abbrechen\n"
                                                    "Form.Hint=Hinweis{ENTER}zwei\r"
                                                    "[messages]\r\n"
                                                    "Close=Schliessen\r\n");
    TLangChanger& engine = TLangChanger::Instance();
    engine.SetLangFile(path);
    EXPECT_EQ(engine.LangFile(), path);

    struct TCase
    {
        QString Source;
        QString Expected;
    };
    // Entries that must not be found expect their own source text, which is the answer for an
    // unknown key.
    const TCase cases[] = {
        {u"Cancel"_s, u"Abbrechen"_s},                               // key and value trimmed
        {u"cancel"_s, u"cancel"_s},                                  // keys are case-sensitive
        {u"Width = %d"_s, u"Breite = %d"_s},                         // {EQ} in a key, "=" in a value
        {u"[Server=1]"_s, u"[Rechner=1]"_s},                         // {LB} and {EQ} in one key
        {u"Line one{ENTER}Line two"_s, u"Zeile eins\nZeile zwei"_s}, // key keeps {ENTER}
        {u"Save"_s, u"Speichern"_s},                                 // the first of two entries
        {u"Keep\u00A0space"_s, u"\u00A0mit Leerzeichen\u00A0"_s},    // a no-break space is text, not a blank
        {u"Ignored"_s, u"Ignored"_s},
        {u"Close"_s, u"Close"_s},           // section names are case-sensitive
        {u"NativeName"_s, u"NativeName"_s}, // other sections are not messages
        {QString(), QString()},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TLangChanger::T(c.Source), c.Expected) << c.Source.toStdString();

    // Translate looks in [Translations] and TranslateMessage in [Messages]; a key found in one
    // section does not answer for the other.
    EXPECT_EQ(engine.Translate(u"DlgTaskPrompt.btnCancel.Caption"_s), u"Abbrechen"_s);
    EXPECT_EQ(engine.Translate(u"Form.Hint"_s), u"Hinweis\nzwei"_s);
    EXPECT_EQ(engine.Translate(u"Cancel"_s), u"Cancel"_s); // [Messages] is not [Translations]
    // Unlike an unknown text, a translation that is found has its {ENTER} turned into a line break
    // here too.
    EXPECT_EQ(engine.TranslateMessage(u"Line one{ENTER}Line two"_s), u"Zeile eins\nZeile zwei"_s);

    engine.SetLangFile(QString());
    EXPECT_EQ(TLangChanger::T(u"Cancel"_s), u"Cancel"_s); // no language: the text itself
}

TEST_F(LangChangerCore, SamePathDoesNotReloadAndMissingFileKeepsPreviousTexts)
{
    const QString path = WriteFile(u"a.lng"_s, "[Messages]\nYes=Ja\n");
    TLangChanger& engine = TLangChanger::Instance();
    engine.SetLangFile(path);
    // The file changes on disk while its path stays the same; the old text "Ja" afterwards proves
    // that the second call did not read it.
    WriteFile(u"a.lng"_s, "[Messages]\nYes=Oui\n");
    engine.SetLangFile(path);
    EXPECT_EQ(TLangChanger::T(u"Yes"_s), u"Ja"_s);

    // The comparison with the current path happens before trimming, so added blanks force a
    // reload, and the trimmed path is what gets remembered.
    engine.SetLangFile(u"  "_s + path + u"  "_s); // differs, so it is trimmed and loaded
    EXPECT_EQ(engine.LangFile(), path);
    EXPECT_EQ(TLangChanger::T(u"Yes"_s), u"Oui"_s);

    const QString missing = FDir.filePath(u"missing.lng"_s);
    // The new path is remembered although nothing was loaded from it, so LangFile() and the texts
    // in use can belong to different files.
    engine.SetLangFile(missing);
    EXPECT_EQ(engine.LangFile(), missing);
    EXPECT_EQ(TLangChanger::T(u"Yes"_s), u"Oui"_s);
}

TEST_F(LangChangerCore, UnreadableFileIsLoggedAndLeavesNoTranslation)
{
    // Capturing starts before the first load, so the count of one line below also shows that
    // loading the good file logs nothing at this level.
    TestSupport::TLogCapture log;
    TLangChanger& engine = TLangChanger::Instance();
    engine.SetLangFile(WriteFile(u"good.lng"_s, "[Messages]\nYes=Ja\n[Translations]\nForm.Caption=Titel\n"));
    // Without texts loaded beforehand, the empty lookups below would not prove that the failed
    // load cleared anything.
    ASSERT_EQ(TLangChanger::T(u"Yes"_s), u"Ja"_s);
    // \xC3 opens a two-byte sequence, and the line feed after it cannot be the second byte.
    const QString broken = WriteFile(u"broken.lng"_s, "[Messages]\nYes=J\xC3\n"); // cut UTF-8 sequence
    engine.SetLangFile(broken);
    const QStringList lines = log.Finish();

    // Both sections are emptied, in contrast to a missing file, which leaves the earlier texts in
    // use.
    EXPECT_EQ(TLangChanger::T(u"Yes"_s), u"Yes"_s);
    EXPECT_EQ(engine.Translate(u"Form.Caption"_s), u"Form.Caption"_s);
    EXPECT_TRUE(engine.EntriesForClassChain({u"Form"_s}).isEmpty());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(u"ERROR LangChanger Couldn't load language file "_s + broken + u": "_s))
        << lines[0].toStdString();
}

// A translation that cannot be filled with its English text's arguments shows in English, with one
// warning for the file; the other translations load.
TEST_F(LangChangerCore, TranslationsWhosePlaceholdersDoNotFitShowInEnglish)
{
    TestSupport::TLogCapture log(TLogLevel::llWarning);
    // Five entries are refused: a changed type (%d to %s), an argument the English text does not
    // have (Done, Form.Caption), or a width taken from an argument. Reordering with %1:d and %0:d
    // is accepted, and so is leaving an argument out, as "Gefunden" does. In "%*d" the width is
    // argument 0 and the number is argument 1, so a translation may print both as numbers.
    const QString path = WriteFile(u"Broken.lng"_s, "[Messages]\n"
                                                    "Range start (%d) is greater than end (%d)=Start %d%*:d\n"
                                                    "Deleted %d items=%s Elemente entfernt\n"
                                                    "Done=Fertig %d\n"
                                                    "From %d to %d=Von %d bis %*d\n"
                                                    "%*d items=%1:d Elemente, Breite %0:d\n"
                                                    "Found %d of %d=%1:d von %0:d gefunden\n"
                                                    "Found %s=Gefunden\n"
                                                    "Progress 50%=Fortschritt 50 %\n"
                                                    "[Translations]\n"
                                                    "Form.Caption=Titel %s\n"
                                                    "Form.Hint=Hinweis\n");
    TLangChanger& engine = TLangChanger::Instance();
    engine.SetLangFile(path);
    const QStringList lines = log.Finish();

    const struct
    {
        QString Source;
        QString Expected;
    } cases[] = {
        {u"Range start (%d) is greater than end (%d)"_s, u"Range start (%d) is greater than end (%d)"_s},
        {u"Deleted %d items"_s, u"Deleted %d items"_s},
        {u"Done"_s, u"Done"_s},
        {u"From %d to %d"_s, u"From %d to %d"_s},          // a value read as a width could be -10
        {u"%*d items"_s, u"%1:d Elemente, Breite %0:d"_s}, // a width formatted as a number is harmless
        {u"Found %d of %d"_s, u"%1:d von %0:d gefunden"_s},
        {u"Found %s"_s, u"Gefunden"_s},
        {u"Progress 50%"_s, u"Fortschritt 50 %"_s}, // no format in English: not formatted
    };
    for (const auto& c : cases)
        EXPECT_EQ(TLangChanger::T(c.Source), c.Expected) << c.Source.toStdString();
    // The key of a [Translations] entry is a property path without placeholders, so any
    // placeholder in its value is one too many.
    EXPECT_EQ(engine.Translate(u"Form.Caption"_s), u"Form.Caption"_s);
    EXPECT_EQ(engine.Translate(u"Form.Hint"_s), u"Hinweis"_s);
    // The arguments meant for the English text still fit, because the refused translation never
    // reaches Format.
    EXPECT_EQ(Format(TLangChanger::T(u"Range start (%d) is greater than end (%d)"_s), {5, -10}),
              u"Range start (5) is greater than end (-10)"_s);

    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    // The names are sorted across both sections and do not follow the order in the file, which
    // begins with the "Range start" entry.
    EXPECT_EQ(lines[0].toStdString(),
              QString(u"WARNING LangChanger Language file "_s + path +
                      u": 5 translations whose placeholders do not fit their English text are shown in "
                      u"English: \"Deleted %d items\", \"Done\", \"Form.Caption\", \"From %d to %d\", "
                      u"\"Range start (%d) is greater than end (%d)\""_s)
                  .toStdString());
}

// The list is replaced by the values of one section in file order, and the keys are dropped. An
// entry with an empty value still yields a string, so four entries give four items.
TEST_F(LangChangerCore, TranslateStringsReadsOneSectionAfresh)
{
    TLangChanger& engine = TLangChanger::Instance();
    QStringList lines{u"untouched"_s};
    engine.TranslateStrings(lines, u"About"_s); // no language: nothing happens
    EXPECT_EQ(lines, QStringList{u"untouched"_s});

    const QString path = WriteFile(u"s.lng"_s, "[About]\nTitle=Korvane{ENTER}Console\n{enter}=\nEmpty=\n{LB}x=y\n");
    engine.SetLangFile(path);
    engine.TranslateStrings(lines, u"About"_s);
    EXPECT_EQ(lines, (QStringList{u"Korvane\nConsole"_s, QString(), QString(), u"y"_s}));
}

TEST_F(LangChangerCore, LanguageInfoReadsMetadataWithFileNameDefaults)
{
    // Only the last suffix is removed from the file name, so "zh.CN.lng" is reported as "zh.CN".
    const QString full = WriteFile(u"zh.CN.lng"_s, "[Metadata]\nNativeName=\xE4\xB8\xAD\xE6\x96\x87\n"
                                                   "LanguageName=Chinese\nLanguageCode=zh\nLocale=zh-CN\n");
    const TLanguageInfo info = TLanguageInfo::ReadFromFile(full);
    EXPECT_EQ(info.FileName, u"zh.CN"_s);
    EXPECT_EQ(info.DisplayName(), u"\u4E2D\u6587"_s);
    EXPECT_EQ(info.LanguageName, u"Chinese"_s);
    EXPECT_EQ(info.Locale, u"zh-CN"_s);
    EXPECT_TRUE(info.IsCJK());

    // Without metadata both names come from the file name, but the language code stays empty
    // because nothing can supply it.
    const TLanguageInfo bare = TLanguageInfo::ReadFromFile(WriteFile(u"Dutch.lng"_s, "[Messages]\nYes=Ja\n"));
    EXPECT_EQ(bare.NativeName, u"Dutch"_s);
    EXPECT_EQ(bare.LanguageName, u"Dutch"_s);
    EXPECT_TRUE(bare.LanguageCode.isEmpty());
    EXPECT_FALSE(bare.IsEmpty());

    const TLanguageInfo upper = TLanguageInfo::ReadFromFile(WriteFile(u"x.lng"_s, "[Metadata]\nLanguageCode=ZH\n"));
    EXPECT_FALSE(upper.IsCJK()); // the code is compared exactly

    // Neither a missing nor an undecodable file raises an error here; both still get a name to
    // display.
    const TLanguageInfo missing = TLanguageInfo::ReadFromFile(FDir.filePath(u"Gone.lng"_s));
    EXPECT_EQ(missing.DisplayName(), u"Gone"_s);
    // The byte \xFF never occurs in valid UTF-8, so the metadata cannot be used.
    const TLanguageInfo broken = TLanguageInfo::ReadFromFile(WriteFile(u"Bad.lng"_s, "[Metadata]\nNativeName=\xFF\n"));
    EXPECT_EQ(broken.NativeName, u"Bad"_s);
    EXPECT_TRUE(TLanguageInfo::CreateEmpty().IsEmpty());
}

TEST(LangChangerIni, WritesBomCrlfAndBlankLineAfterEachSection)
{
    // The second [Translations] block is merged into the first, which puts B=1 directly after the
    // A.Caption entries in the output.
    TLngIniFile ini =
        TLngIniFile::Parse("[Translations]\nA.Caption=Old\nA.Caption=Second\n[Other]\nk=v\n[Translations]\nB=1\n");
    // Only the first of the duplicate keys changes. That is also the entry a lookup uses, so the
    // new value takes effect.
    ini.SetValue(u"Translations"_s, u"A.Caption"_s, u"New"_s);
    // The section does not exist yet and is added at the end.
    ini.SetValue(u"Extra"_s, u"K"_s, u"\u00E9"_s);
    EXPECT_EQ(ini.ToBytes(), QByteArray("\xEF\xBB\xBF[Translations]\r\nA.Caption=New\r\nA.Caption=Second\r\nB=1\r\n\r\n"
                                        "[Other]\r\nk=v\r\n\r\n[Extra]\r\nK=\xC3\xA9\r\n\r\n"));
    // CR LF counts as one break: "a\r\nb" gives one {ENTER}, and a lone LF or CR gives one as
    // well.
    EXPECT_EQ(EscapeLangValue(u"a\r\nb\nc\rd"_s), u"a{ENTER}b{ENTER}c{ENTER}d"_s);
}

TEST(LangChangerIni, SplitsDelimitedTextLikeAStrictStringList)
{
    const QChar comma(u',');
    // Blanks around the delimiter belong to the items, so a language file with "One , Two"
    // produces texts with spaces.
    EXPECT_EQ(SplitDelimitedText(u"One , Two , Three"_s, comma), (QStringList{u"One "_s, u" Two "_s, u" Three"_s}));
    // Quotes allow the delimiter inside an item, and a doubled quote inside them stands for one
    // quote.
    EXPECT_EQ(SplitDelimitedText(u"\"a,b\",\"say \"\"hi\"\"\",c"_s, comma),
              (QStringList{u"a,b"_s, u"say \"hi\""_s, u"c"_s}));
    // Two delimiters make three items, even when the outer ones are empty; only an entirely empty
    // text gives no items at all.
    EXPECT_EQ(SplitDelimitedText(u",a,"_s, comma), (QStringList{QString(), u"a"_s, QString()}));
    EXPECT_EQ(SplitDelimitedText(u"a;b,c"_s, QChar(u';')), (QStringList{u"a"_s, u"b,c"_s}));
    EXPECT_TRUE(SplitDelimitedText(QString(), comma).isEmpty());
}

// Q_OBJECT gives the class its own meta-object name. In a .cpp file it also needs the .moc include
// at the end, or the build fails at link time.
class TDlgCoreChainSample : public QDialog
{
    Q_OBJECT
};
class TDlgCoreChainDerived : public TDlgCoreChainSample // no Q_OBJECT: named through its C++ type
{
};

// The chain runs from the most derived class to the generic ancestors, and lookups depend on that
// order to prefer specific keys. The leading "T" is removed from the names.
TEST(LangChangerClassChain, OwnClassesThenGenericAncestors)
{
    TLangChanger& engine = TLangChanger::Instance();
    TDlgCoreChainDerived derived;
    EXPECT_EQ(engine.ClassChainNames(&derived).mid(0, 4),
              (QStringList{u"DlgCoreChainDerived"_s, u"DlgCoreChainSample"_s, u"Form"_s, u"CustomForm"_s}));
    // A dialog without an application class of its own starts at the generic form name, and so
    // does QMessageBox, which derives from QDialog.
    QDialog plain;
    EXPECT_EQ(engine.ClassChainNames(&plain).first(), u"Form"_s);
    QMessageBox box;
    EXPECT_EQ(engine.ClassChainNames(&box).first(), u"Form"_s);
    QWidget frame;
    EXPECT_EQ(engine.ClassChainNames(&frame).first(), u"Frame"_s);
    QLabel label;
    EXPECT_EQ(engine.ClassChainNames(&label).first(), u"WinControl"_s);
    QObject object;
    EXPECT_EQ(engine.ClassChainNames(&object), (QStringList{u"Component"_s, u"Persistent"_s, u"Object"_s}));
    // Removing the prefix from a lone "T" would leave nothing, so it stays; a lowercase "t" is not
    // a prefix.
    EXPECT_EQ(StripClassPrefix(u"T"_s), u"T"_s);
    EXPECT_EQ(StripClassPrefix(u"tForm"_s), u"tForm"_s);
}

// Three threads look up a text while the main thread switches between two files 200 times. A
// lookup must return a complete text from some state of the engine, never a mixture.
TEST_F(LangChangerCore, LookupsStaySoundWhileAnotherThreadLoads)
{
    const QString german = WriteFile(u"de.lng"_s, "[Messages]\nYes=Ja\nNo=Nein\n");
    const QString french = WriteFile(u"fr.lng"_s, "[Messages]\nYes=Oui\nNo=Non\n");
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    readers.reserve(3);
    // The threads use stop and wrong by reference, so they have to be joined before these
    // variables go out of scope. Destroying a joinable std::thread would also terminate the
    // program.
    for (int i = 0; i < 3; ++i)
        readers.emplace_back(
            [&]
            {
                while (!stop.load())
                {
                    const QString yes = TLangChanger::T(u"Yes"_s);
                    // "Yes" itself is valid too, because readers may run before the first file is
                    // loaded.
                    if (yes != u"Ja" && yes != u"Oui" && yes != u"Yes")
                        ++wrong;
                }
            });
    TLangChanger& engine = TLangChanger::Instance();
    // The path alternates because loading the same one twice is skipped. The last pass has i =
    // 199, which is odd, so German remains loaded.
    for (int i = 0; i < 200; ++i)
        engine.SetLangFile(i % 2 ? german : french);
    stop.store(true);
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(TLangChanger::T(u"No"_s), u"Nein"_s); // the last load was German
}
} // namespace

#include "LangChanger.CoreTests.moc"
