/*
 * Checks the language files in the source tree against the rules the translation engine needs,
 * then checks what the program shows once German is chosen. The first test reads each .lng file
 * directly and never touches the language manager. The others drive the shared manager through the
 * same order: release the instance, initialize it with the folder, apply a language, compare
 * texts. Because that manager and the language changer are global, these tests end by releasing
 * the one and clearing the file of the other.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>

#include "Common.OSError.h"
#include "General.Options.Frame.h"
#include "Graph.Axis.Formatter.h"
#include "Graph.TimeSeries.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"
#include "Platform.Errors.h"

namespace
{
using namespace Qt::StringLiterals;

// Built from this source file's own path, three levels up and then into languages, so the working
// directory does not matter. The trailing slash is part of the result because callers append a
// file name directly.
QString ShippedLanguagesDir()
{
    return QDir(QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + u"/../../../languages"_s).canonicalPath() +
           u'/';
}

// The format placeholders of a text in order; a translation must keep them, or Format throws.
QStringList Placeholders(const QString& text)
{
    // The %% alternative has to come first: it consumes an escaped percent sign whole. Without it,
    // "%%d" would yield the placeholder "%d" instead of "%%".
    static const QRegularExpression placeholder(u"%%|%(?:\\d+:)?-?\\d*(?:\\.\\d+)?[dDuUxXeEfFgGnNmMpPsS]"_s);
    QStringList found;
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(text))
        found.append(match.captured());
    return found;
}

TEST(LangChangerShippedFiles, EveryLanguageHasMetadataAndKeepsThePlaceholders)
{
    const QString folder = ShippedLanguagesDir();
    const QStringList files = QDir(folder).entryList({u"*.lng"_s}, QDir::Files);
    // These two assertions also guard the loop below, which would pass without checking anything
    // if the folder were missing or empty.
    ASSERT_TRUE(files.contains(u"English.lng"_s));
    ASSERT_TRUE(files.contains(u"German.lng"_s));
    for (const QString& file : files)
    {
        SCOPED_TRACE(file.toStdString());
        const TLngIniFile ini = TLngIniFile::LoadFromFile(folder + file);
        const TLanguageInfo info = TLanguageInfo::ReadFromFile(folder + file);
        EXPECT_EQ(info.LanguageCode.size(), 2);
        EXPECT_FALSE(ini.Value(u"Metadata"_s, u"NativeName"_s).isEmpty());
        for (const TLngIniFile::TEntry& entry : ini.Entries(u"Messages"_s))
        {
            EXPECT_FALSE(entry.Value.isEmpty()) << entry.Key.toStdString();
            // Lists are compared, so order counts as well as content: "%s: %d" translated as "%d:
            // %s" fails.
            EXPECT_EQ(Placeholders(UnescapeLangValue(entry.Value)), Placeholders(UnescapeLangKey(entry.Key)))
                << entry.Key.toStdString();
            // The engine loads it (a translation that does not fit would show in English).
            EXPECT_TRUE(TranslationPlaceholdersFit(UnescapeLangKey(entry.Key), UnescapeLangValue(entry.Value)))
                << entry.Key.toStdString();
        }
    }
}

TEST(LangChangerShippedFiles, GermanTranslatesMessagesAndTheGeneralOptionsPage)
{
    TLanguageManager::ReleaseInstance();
    TLanguageManager& manager = LanguageManager();
    manager.Initialize(ShippedLanguagesDir());
    manager.ApplyOptions({u"German"_s, {}});
    EXPECT_EQ(manager.CurrentLanguageInfo().NativeName, u"Deutsch"_s);
    EXPECT_EQ(TLangChanger::T(u"Cancel"_s), u"Abbrechen"_s);
    // The key is passed in its escaped form, while the result carries a real line break in place
    // of {ENTER}.
    EXPECT_EQ(TLangChanger::T(u"System Error.  Code: %d.{ENTER}%s"_s), u"Systemfehler.  Code: %d.\n%s"_s);

    TGeneralOptionsFrame frame;
    manager.TranslateComponent(&frame);
    EXPECT_EQ(frame.findChild<QGroupBox*>(u"gbBehavior"_s)->title(), u"Verhalten"_s);
    EXPECT_EQ(frame.findChild<QLabel*>(u"lblSpeedUnit"_s)->text(), u"Geschwindigkeitseinheit"_s);

    TLanguageManager::ReleaseInstance();
    TLangChanger::Instance().SetLangFile(QString());
}

// The platform's error texts reach the user in the language of the texts; an unknown code keeps its number.
TEST(LangChangerShippedFiles, GermanTranslatesEverySystemErrorText)
{
    TLanguageManager::ReleaseInstance();
    LanguageManager().Initialize(ShippedLanguagesDir());
    LanguageManager().ApplyOptions({u"German"_s, {}});
    int known = 0;
    for (uint32_t code = 0; code < 20000; ++code)
    {
        // A code counts as known when its English text does not start with the fallback wording;
        // for such a code, a German text equal to the English one is a failure.
        const QString english = QString::fromStdString(platform::SystemErrorMessage(code));
        if (english.startsWith(u"Unknown error "_s))
            continue;
        ++known;
        EXPECT_NE(SystemErrorText(code), english) << code;
    }
    // Keeps the loop from passing emptily if nearly every code fell into the fallback.
    EXPECT_GE(known, 20);
    EXPECT_EQ(SystemErrorText(platform::ERROR_BAD_NETPATH), u"Der Netzwerkpfad wurde nicht gefunden."_s);
    EXPECT_EQ(SystemErrorText(4242), u"Unbekannter Fehler 4242."_s);
    EXPECT_EQ(EOSError(platform::ERROR_ACCESS_DENIED).Message(), u"Systemfehler.  Code: 5.\nZugriff verweigert."_s);
    TLanguageManager::ReleaseInstance();
    TLangChanger::Instance().SetLangFile(QString());
}

// A date the program writes itself names its month in the language of the texts, whatever the user's locale.
TEST(LangChangerShippedFiles, GermanDatesNameGermanMonths)
{
    const QLocale saved;
    // The default locale is deliberately English, so a German month name can only come from the
    // chosen language.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TLanguageManager::ReleaseInstance();
    LanguageManager().Initialize(ShippedLanguagesDir());
    LanguageManager().ApplyOptions({u"German"_s, {}});
    TTimeFormatter time(false);
    time.ShowDate = true;
    const QString midnight = time.Format(SeriesTimeFromQDateTime(QDateTime(QDate(2026, 12, 2), QTime(0, 0))));
    EXPECT_EQ(midnight, u"2 "_s + QLocale(QLocale::German).monthName(12, QLocale::ShortFormat));
    EXPECT_FALSE(midnight.contains(u"Dec"_s)) << midnight.toStdString();
    // The dialogs' dates: the user's format, the language's names.
    const QString format = u"d MMM yyyy"_s;
    EXPECT_EQ(QLocale(QLocale::German).toString(QDate(2026, 12, 2), format),
              LanguageLocale().toString(QDate(2026, 12, 2), format));
    EXPECT_EQ(
        LocalDateText(QDate(2026, 12, 2)),
        QLocale(QLocale::German).toString(QDate(2026, 12, 2), QLocale::system().dateFormat(QLocale::ShortFormat)));

    LanguageManager().ApplyOptions({QString(), {}});
    // The same formatter object now gives the English name, so the language must be looked up at
    // each Format call and not kept from construction.
    EXPECT_EQ(time.Format(SeriesTimeFromQDateTime(QDateTime(QDate(2026, 12, 2), QTime(0, 0)))), u"2 Dec"_s);
    TLanguageManager::ReleaseInstance();
    TLangChanger::Instance().SetLangFile(QString());
    QLocale::setDefault(saved);
}
} // namespace
