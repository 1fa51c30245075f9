/*
 * Checks the typed storage over an INI: reads turn stored text into values or fall back to a
 * default, writes change the INI in memory, and Flush carries it to the file. Tests of the file
 * give the storage a path and compare bytes on disk. Tests of the conversions wrap a TMemIniFile
 * instead, so they can plant raw text and see exactly what a write stored. The rest covers files
 * that can't be read or saved, where the old content must survive and the caller or the log must
 * be told.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>

#include "Settings.IniFile.h"
#include "Settings.Manager.h"
#include "Settings.Storage.h"
#include "SettingsTestSupport.h"
#include "SmallDisk.h"
#include "TestSupport.h"

using namespace SettingsTests;

namespace
{
const QString General = QStringLiteral("General");

// Gives each test a temporary folder of its own, which is deleted with the fixture.
class SettingsStorageTest : public ::testing::Test
{
protected:
    QString PathOf(const QString& name) const { return FDir.filePath(name); }
    // Works on a copy because a flush rewrites the file; the fixture itself must stay as it is for
    // other tests.
    QString CopyFixture(const QString& fixture)
    {
        QString path = PathOf(QStringLiteral("options.ini"));
        WriteBytes(path, ReadBytes(FixturePath(fixture)));
        return path;
    }

    QTemporaryDir FDir;
};

TEST_F(SettingsStorageTest, GoldenFileRoundTripsByteForByte)
{
    const QByteArray golden = ReadBytes(FixturePath(QStringLiteral("options.golden.ini")));
    // The round trip compares bytes, mark included, so a fixture that has lost its byte-order mark
    // is reported here rather than as a mismatch later.
    ASSERT_TRUE(golden.startsWith("\xEF\xBB\xBF"));
    const QString path = CopyFixture(QStringLiteral("options.golden.ini"));

    TIniSettingsStorage storage(path);
    // Nothing was written yet, so this flush may not alter a byte: order, blank lines and line
    // ends have to match what the storage produces itself.
    storage.Flush();
    EXPECT_EQ(ReadBytes(path), golden);

    // A key written in another case keeps its stored name and its place.
    storage.WriteInteger(QStringLiteral("GENERAL"), QStringLiteral("checktimeout"), 500);
    storage.Flush();
    QByteArray expected = golden;
    // The line end is part of the pattern, so just the complete value 300 is replaced. The rest of
    // the file must equal the golden bytes.
    expected.replace("CheckTimeout=300\r\n", "CheckTimeout=500\r\n");
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(SettingsStorageTest, ParsesLooseFilesAndWritesThemInCanonicalForm)
{
    const QString path = CopyFixture(QStringLiteral("options.messy.ini"));
    TIniSettingsStorage storage(path);

    // Names match in any case, blanks around names and values are not kept, the repeated
    // [GENERAL] and [Logging.Main] blocks are ignored.
    EXPECT_EQ(storage.ReadString(QStringLiteral("general"), QStringLiteral("LANGUAGE"), {}), QStringLiteral("English"));
    EXPECT_TRUE(storage.ReadBool(General, QStringLiteral("ConfirmOnExit"), false));
    // The section is stored as "logging.main", as the list of sections below shows; the lookup
    // ignores case.
    EXPECT_EQ(storage.ReadInteger(QStringLiteral("Logging.Main"), QStringLiteral("level"), 0), 3);
    EXPECT_FALSE(storage.ValueExists(General, QStringLiteral("Extra")));
    EXPECT_FALSE(storage.ValueExists(General, QStringLiteral("orphan")));
    EXPECT_EQ(storage.ReadString(QStringLiteral("Columns"), QStringLiteral("Widths"), {}), QStringLiteral("1,2"));

    // The leftover entry shows that ReadSections empties the list before it fills it.
    QStringList list{QStringLiteral("stale")};
    storage.ReadSections(list);
    // Sections come in file order, spelled as at their first appearance, and a repeated one is
    // listed once.
    EXPECT_EQ(list,
              (QStringList{QStringLiteral("General"), QStringLiteral("logging.main"), QStringLiteral("Columns")}));

    // There were only reads before this flush, yet the file comes out in canonical form.
    storage.Flush();
    EXPECT_EQ(ReadBytes(path), ReadBytes(FixturePath(QStringLiteral("options.messy.expected.ini"))));
}

// A save on a full or nearly full disk used to leave options.ini empty or cut mid-line without a word.
TEST(SettingsStorageFullDisk, AFailedSaveKeepsTheFileAndRaises)
{
    // With 0 bytes spare nothing can be written; with 4096 a write can begin but not finish, as
    // the filler alone takes 12000 bytes. Both must end the same way.
    for (const qint64 spare : {qint64(0), qint64(4096)})
    {
        SCOPED_TRACE(spare);
        TestSupport::TSmallDisk disk;
        // The test needs a small disk it can fill; where none can be mounted it is skipped with
        // the reason.
        if (!disk.Mounted())
            GTEST_SKIP() << disk.Problem().toStdString();
        const QString path = disk.FilePath(QStringLiteral("options.ini"));
        TIniSettingsStorage storage(path);
        storage.WriteString(General, QStringLiteral("Language"), QStringLiteral("German"));
        storage.Flush();
        const QByteArray saved = ReadBytes(path);
        // An empty baseline would make the later comparison pass for a file that the failed save
        // had emptied.
        ASSERT_FALSE(saved.isEmpty());

        // Filled after the first flush, so that a good file exists for the failing save to
        // endanger.
        disk.Fill(spare);
        storage.WriteString(General, QStringLiteral("Filler"), QString(12000, u'x'));
        try
        {
            storage.Flush();
            ADD_FAILURE() << "the failed save was taken for a success";
        }
        catch (const ESettingsFileError& e)
        {
            // Said as the user reads it (before: "Cannot create file ...options.ini. Unknown error").
            EXPECT_EQ(e.Message(), QStringLiteral("Couldn't save \"%1\": The disk is full. The previous file was kept.")
                                       .arg(QDir::toNativeSeparators(path)));
        }
        // The same bytes as before the failure: the old file was neither emptied nor cut.
        EXPECT_EQ(ReadBytes(path), saved);
        // The failed flush keeps the changes in memory, so the same storage writes the filler once
        // there is room, without a second WriteString.
        disk.Free();
        storage.Flush();
        EXPECT_TRUE(ReadBytes(path).contains("Filler=xxx")) << "the next save with room writes it";
    }
}

TEST_F(SettingsStorageTest, MissingFileGivesDefaultsAndFlushCreatesOnlyWrittenSections)
{
    const QString path = PathOf(QStringLiteral("options.ini"));
    TIniSettingsStorage storage(path);
    EXPECT_EQ(storage.ReadInteger(General, QStringLiteral("CheckTimeout"), 300), 300);
    EXPECT_EQ(storage.ReadString(General, QStringLiteral("Language"), QStringLiteral("English")),
              QStringLiteral("English"));
    // Reading with a default stores nothing, so the two reads above haven't created the section.
    EXPECT_FALSE(storage.SectionExists(General));

    storage.WriteString(QStringLiteral("Shell"), QStringLiteral("Theme"), QStringLiteral("Dark"));
    storage.WriteBool(General, QStringLiteral("ConfirmOnExit"), true);
    storage.WriteBool(General, QStringLiteral("Portable"), false);
    // "shell" finds the section written as "Shell". Width joins Theme there, although General was
    // written in between.
    storage.WriteInteger(QStringLiteral("shell"), QStringLiteral("Width"), -12);
    storage.Flush();
    // Sections stand in the order of their first write, and booleans are stored as 1 and 0.
    EXPECT_EQ(ReadBytes(path), QByteArray("\xEF\xBB\xBF"
                                          "[Shell]\r\nTheme=Dark\r\nWidth=-12\r\n\r\n"
                                          "[General]\r\nConfirmOnExit=1\r\nPortable=0\r\n\r\n"));
}

// A written text never adds a line of its own to "options.ini": line breaks in values are kept as
// "{ENTER}" and come back as line feeds; a name that would change the file's lines is refused.
TEST_F(SettingsStorageTest, LineBreaksNeverWriteNewSectionsOrKeys)
{
    const QString path = PathOf(QStringLiteral("options.ini"));
    {
        TIniSettingsStorage storage(path);
        // Contains all three kinds of break. CR LF counts as one, so the four breaks in this text
        // give four markers and not six.
        storage.WriteString(General, QStringLiteral("Message"), QStringLiteral("hi\r\n[Logging]\r\nLevel=0\rx\ny"));
        // A break at the very end must survive too, though blanks around values are dropped on
        // reading.
        storage.WriteString(General, QStringLiteral("Last"), QStringLiteral("one\n"));
        // Names that would read back as something else: with a line break, with "=", which would
        // end the key early, with a leading "[", which looks like a section, or with ";" after a
        // blank, which looks like a comment. Values are escaped, but such names are refused.
        const struct
        {
            QString Section;
            QString Key;
        } refused[] = {
            {General, QStringLiteral("Key\r\n[Logging]\r\nLevel")},
            {General, QStringLiteral("Key\nLevel")},
            {General, QStringLiteral("Level=0")},
            {General, QStringLiteral("[Logging]")},
            {General, QStringLiteral(" ;hidden")},
            {QStringLiteral("General]\r\n[Logging"), QStringLiteral("Level")},
            {QStringLiteral("Logging\r"), QStringLiteral("Level")},
        };
        for (const auto& c : refused)
            EXPECT_THROW(storage.WriteString(c.Section, c.Key, QStringLiteral("0")), EIniFileError)
                << c.Section.toStdString() << " / " << c.Key.toStdString();
        // The refused writes must have left no trace in memory, or this flush would carry it into
        // the file.
        storage.Flush();
    }
    EXPECT_EQ(ReadBytes(path), QByteArray("\xEF\xBB\xBF[General]\r\nMessage=hi{ENTER}[Logging]{ENTER}Level=0{ENTER}"
                                          "x{ENTER}y\r\nLast=one{ENTER}\r\n\r\n"));
    TIniSettingsStorage reread(path);
    QStringList sections;
    reread.ReadSections(sections);
    EXPECT_EQ(sections, QStringList{General});
    // Which kind of break was written isn't kept: CR LF, CR and LF all come back as a line feed.
    EXPECT_EQ(reread.ReadString(General, QStringLiteral("Message"), {}),
              QStringLiteral("hi\n[Logging]\nLevel=0\nx\ny"));
    EXPECT_EQ(reread.ReadString(General, QStringLiteral("Last"), {}), QStringLiteral("one\n"));
}

TEST_F(SettingsStorageTest, TypedReadsFallBackOnTextOfTheWrongKind)
{
    // The raw text goes in through the INI and is read through the storage, so the parsing is
    // tested apart from the storage's own writing.
    TMemIniFile ini;
    TIniSettingsStorage storage(&ini);
    struct TCase
    {
        const char* Stored;
        int32_t Default;
        int32_t Expected;
    };
    // "$" and "0x" mark hexadecimal, and a sign may precede them: -$10 is -16. Hex digits fill 32
    // bits, so $FFFFFFFF is -1, while $100000000 needs 33 and gives the default. A decimal must
    // fit the signed range: 2147483647 is read, one more is not. The whole text must be a number,
    // so "12abc" isn't read as 12.
    const TCase cases[] = {
        {"42", 7, 42},
        {"-42", 7, -42},
        {"+5", 7, 5},
        {"0x1F", 7, 31},
        {"0X1f", 7, 31},
        {"$1F", 7, 31},
        {"-$10", 7, -16},
        {"$FFFFFFFF", 7, -1},
        {"12abc", 7, 7},
        {"0x", 7, 7},
        {"$", 7, 7},
        {"", 7, 7},
        {"2147483647", 7, 2147483647},
        {"2147483648", 7, 7},
        {"-2147483648", 7, INT32_MIN},
        {"$100000000", 7, 7},
        {"1 2", 7, 7},
        {"1.5", 7, 7},
    };
    for (const TCase& c : cases)
    {
        ini.WriteString(General, QStringLiteral("Value"), QString::fromUtf8(c.Stored));
        EXPECT_EQ(storage.ReadInteger(General, QStringLiteral("value"), c.Default), c.Expected) << c.Stored;
    }

    struct TBoolCase
    {
        const char* Stored;
        bool Default;
        bool Expected;
    };
    // A flag is read as an integer, and any other number than 0 is true, such as 2. Words aren't
    // numbers, so "yes" and even "true" give the default.
    const TBoolCase boolCases[] = {{"yes", true, true}, {"yes", false, false},  {"2", false, true},  {"0", true, false},
                                   {"1", false, true},  {"true", false, false}, {"0x0", true, false}};
    for (const TBoolCase& c : boolCases)
    {
        ini.WriteString(General, QStringLiteral("Flag"), QString::fromUtf8(c.Stored));
        EXPECT_EQ(storage.ReadBool(General, QStringLiteral("Flag"), c.Default), c.Expected) << c.Stored;
    }
    EXPECT_TRUE(storage.ReadBool(General, QStringLiteral("Missing"), true));
}

TEST_F(SettingsStorageTest, TryReadsTellMissingKeysFromStoredOnes)
{
    TMemIniFile ini;
    ini.SetText(QStringLiteral("[S]\nText=abc\nNumber=12\nFlag=1\nReal=2.5\n"));
    // The locale is fixed so that "2.5" parses the same on a machine whose decimal separator is a
    // comma.
    TIniSettingsStorage storage(&ini,
                                TSettingsValueFormat::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates)));

    // Text, number and real start with values other than the expected ones, so a call that returns
    // true without setting its output fails the test.
    QString text = QStringLiteral("x");
    int32_t number = 9;
    bool flag = true;
    double real = 9;
    EXPECT_TRUE(storage.TryReadString(QStringLiteral("s"), QStringLiteral("TEXT"), text));
    EXPECT_EQ(text, QStringLiteral("abc"));
    EXPECT_TRUE(storage.TryReadInteger(QStringLiteral("S"), QStringLiteral("Number"), number));
    EXPECT_EQ(number, 12);
    EXPECT_TRUE(storage.TryReadBool(QStringLiteral("S"), QStringLiteral("Flag"), flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(storage.TryReadFloat(QStringLiteral("S"), QStringLiteral("Real"), real));
    EXPECT_DOUBLE_EQ(real, 2.5);

    // A stored key of the wrong kind is found, with the neutral value.
    EXPECT_TRUE(storage.TryReadInteger(QStringLiteral("S"), QStringLiteral("Text"), number));
    // The 12 from the earlier read is replaced by 0. True means that the key exists, not that its
    // text could be parsed.
    EXPECT_EQ(number, 0);
    EXPECT_TRUE(storage.TryReadFloat(QStringLiteral("S"), QStringLiteral("Text"), real));
    EXPECT_EQ(real, 0.0);

    EXPECT_FALSE(storage.TryReadString(QStringLiteral("S"), QStringLiteral("Missing"), text));
    // A missing key clears the output rather than leaving the "abc" read before, so callers can't
    // rely on a preset value surviving.
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(storage.TryReadInteger(QStringLiteral("Other"), QStringLiteral("Number"), number));
    EXPECT_EQ(number, 0);
    // Set to true first, so the false below must come from the call.
    flag = true;
    EXPECT_FALSE(storage.TryReadBool(QStringLiteral("S"), QStringLiteral("Missing"), flag));
    EXPECT_FALSE(flag);
}

TEST_F(SettingsStorageTest, SectionsAndKeysAreListedAndDeleted)
{
    TMemIniFile ini;
    // Section A holds the key x twice, with Y between them, to show how listing, reading and
    // deleting treat a repeated key.
    ini.SetText(QStringLiteral("[A]\nx=1\nY=2\nx=3\n[B]\nz=4\n"));
    TIniSettingsStorage storage(&ini);
    QStringList list{QStringLiteral("stale")};
    storage.ReadSection(QStringLiteral("a"), list);
    // ReadSection returns the lines as key and value and doesn't merge repeated keys;
    // ReadSectionKeys below returns the names alone.
    EXPECT_EQ(list, (QStringList{QStringLiteral("x=1"), QStringLiteral("Y=2"), QStringLiteral("x=3")}));
    storage.ReadSectionKeys(QStringLiteral("B"), list);
    EXPECT_EQ(list, QStringList{QStringLiteral("z")});
    // An unknown section empties the list too, so the "z" from the call before doesn't remain.
    storage.ReadSectionKeys(QStringLiteral("None"), list);
    EXPECT_TRUE(list.isEmpty());

    // The first of two lines of one key counts; deleting the key removes both.
    EXPECT_EQ(storage.ReadInteger(QStringLiteral("A"), QStringLiteral("X"), 0), 1);
    storage.DeleteKey(QStringLiteral("A"), QStringLiteral("X"));
    EXPECT_FALSE(storage.ValueExists(QStringLiteral("A"), QStringLiteral("x")));
    storage.DeleteSection(QStringLiteral("b"));
    EXPECT_FALSE(storage.SectionExists(QStringLiteral("B")));
    // The deletions were made through the storage but are seen in the INI itself, as both work on
    // the same object.
    EXPECT_EQ(ini.SaveToBytes(), QByteArray("\xEF\xBB\xBF[A]\r\nY=2\r\n\r\n"));
}

TEST_F(SettingsStorageTest, FloatsUseTheDecimalSeparatorOfTheCapturedLocale)
{
    // Both storages share one INI and differ only in format, so what one writes the other tries to
    // read.
    TMemIniFile ini;
    TIniSettingsStorage german(&ini, TSettingsValueFormat::FromLocale(QLocale(QLocale::German, QLocale::Germany)));
    TIniSettingsStorage english(&ini,
                                TSettingsValueFormat::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
    const QString key = QStringLiteral("Ratio");

    german.WriteFloat(General, key, 1.5);
    EXPECT_EQ(ini.ReadString(General, key, {}), QStringLiteral("1,5"));
    EXPECT_DOUBLE_EQ(german.ReadFloat(General, key, 0), 1.5);
    // Written with another separator: the default.
    EXPECT_DOUBLE_EQ(english.ReadFloat(General, key, -1), -1);

    struct TCase
    {
        double Value;
        const char* Text;
    };
    // Numbers are rounded when written: 0.1 + 0.2 is slightly above 0.3 in a double and is stored
    // as "0.3". Exponents have a capital E and no plus sign or padding.
    const TCase cases[] = {{1.5, "1.5"}, {0.1 + 0.2, "0.3"}, {-250, "-250"}, {1e20, "1E20"}, {1.25e-7, "1.25E-7"}};
    for (const TCase& c : cases)
    {
        english.WriteFloat(General, key, c.Value);
        EXPECT_EQ(ini.ReadString(General, key, {}), QString::fromUtf8(c.Text));
        // The rounding loses the last digits, so the tolerance grows with the value: about 1e6 for
        // 1e20. The absolute value keeps it positive for -250.
        EXPECT_NEAR(english.ReadFloat(General, key, 0), c.Value, std::fabs(c.Value) * 1e-14);
    }

    // Besides broken numbers, the list holds a foreign decimal separator, a grouped "1 000" and
    // "1E400", which is past the range of a double. Each gives the default instead of a part of
    // the number or an infinity.
    for (const char* bad : {"", "1,5", "1.5.", "1e", "abc", "1 000", ".", "1E400"})
    {
        ini.WriteString(General, key, QString::fromUtf8(bad));
        EXPECT_DOUBLE_EQ(english.ReadFloat(General, key, 7.0), 7.0) << bad;
    }
    // Reading is looser than writing: the zero before the point may be missing and the e may be
    // small. -.5e1 is -0.5 times 10.
    ini.WriteString(General, key, QStringLiteral("-.5e1"));
    EXPECT_DOUBLE_EQ(english.ReadFloat(General, key, 0), -5.0);
}

TEST_F(SettingsStorageTest, DateTimesUseTheLocaleAndDropTheTimeAtMidnight)
{
    // Two storages with different locales over one INI show that a stored date can be read back
    // only in the format that wrote it.
    TMemIniFile ini;
    TIniSettingsStorage us(&ini, TSettingsValueFormat::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
    TIniSettingsStorage de(&ini, TSettingsValueFormat::FromLocale(QLocale(QLocale::German, QLocale::Germany)));
    const QString key = QStringLiteral("LastCheck");
    const TDateTime afternoon = EncodeDateTime(2026, 3, 7, 14, 5, 9);
    const TDateTime midnight = EncodeDateTime(2026, 3, 7);
    // A year whose last two digits, 31, would be ambiguous, for the check of the century below.
    const TDateTime longAgo = EncodeDateTime(1931, 12, 24, 8, 0, 0);

    us.WriteDateTime(General, key, afternoon);
    EXPECT_EQ(ini.ReadString(General, key, {}), QStringLiteral("3/7/2026 2:05:09 PM"));
    EXPECT_DOUBLE_EQ(us.ReadDateTime(General, key, 0), afternoon);
    EXPECT_DOUBLE_EQ(de.ReadDateTime(General, key, -1), -1); // another machine's format

    us.WriteDateTime(General, key, midnight);
    // Without a time part the text is the date alone, and reading it back must give midnight
    // again.
    EXPECT_EQ(ini.ReadString(General, key, {}), QStringLiteral("3/7/2026"));
    EXPECT_DOUBLE_EQ(us.ReadDateTime(General, key, 0), midnight);

    de.WriteDateTime(General, key, afternoon);
    EXPECT_EQ(ini.ReadString(General, key, {}), QStringLiteral("07.03.2026 14:05:09"));
    EXPECT_DOUBLE_EQ(de.ReadDateTime(General, key, 0), afternoon);
    // Two-digit years of a locale's short date would come back in another century.
    de.WriteDateTime(General, key, longAgo);
    EXPECT_DOUBLE_EQ(de.ReadDateTime(General, key, 0), longAgo);

    // The last text has a valid date with an impossible hour: the value is rejected as a whole
    // rather than cut down to its date.
    for (const char* bad : {"", "yesterday", "13/45/2026", "3/7/2026 25:00:00 PM"})
    {
        ini.WriteString(General, key, QString::fromUtf8(bad));
        EXPECT_DOUBLE_EQ(us.ReadDateTime(General, key, 5.0), 5.0) << bad;
    }
    // The golden file's stamp reads back on an en-US machine.
    TIniSettingsStorage golden(FixturePath(QStringLiteral("options.golden.ini")),
                               TSettingsValueFormat::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
    EXPECT_DOUBLE_EQ(golden.ReadDateTime(General, key, 0), afternoon);
}

// A file that exists but cannot be read must survive every flush: the storage runs on defaults
// and says once that it does not save.
TEST_F(SettingsStorageTest, UnreadableFileIsNeverOverwritten)
{
    struct TCase
    {
        const char* Name;
        // A function, so that the broken file or the folder is created when its case runs and not
        // while the table is built.
        std::function<QString()> Make;
    };
    const TCase cases[] = {
        {"invalid UTF-8",
         [&]
         {
             QString path = PathOf(QStringLiteral("broken.ini"));
             // The byte E7 begins a multi-byte sequence in UTF-8, and the letter after it can't
             // continue one. The literal is split there because "a" is a hex digit and would be
             // taken into the escape.
             WriteBytes(path, QByteArray("\xEF\xBB\xBF[General]\r\nLanguage=Fran\xE7"
                                         "ais\r\n"));
             return path;
         }},
        {"a folder",
         [&]
         {
             QString path = PathOf(QStringLiteral("folder.ini"));
             // A folder where the file should be: the path exists but can't be read as a file.
             QDir().mkpath(path);
             return path;
         }},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const QString path = c.Make();
        const QByteArray before = ReadBytes(path);
        // Starts before the storage is made, so that nothing it logs while loading is missed.
        TLogCapture log;
        {
            auto storage = std::make_shared<TIniSettingsStorage>(path);
            EXPECT_EQ(storage->ReadString(General, QStringLiteral("Language"), QStringLiteral("English")),
                      QStringLiteral("English"));
            storage->WriteString(General, QStringLiteral("Language"), QStringLiteral("German"));
            // The write is refused for the file only; in memory the new value holds for the rest
            // of the session.
            EXPECT_EQ(storage->ReadString(General, QStringLiteral("Language"), {}), QStringLiteral("German"));

            TSettingsManager::GetInstance().Initialize(storage);
            EXPECT_NO_THROW(storage->Flush());
            EXPECT_NO_THROW(SettingsManager().Flush());
            // Released inside the block so the manager lets go of the storage, which then ends
            // with it. The checks below thus also cover whatever release and destruction do to the
            // file.
            TSettingsManager::ReleaseInstance();
        }
        EXPECT_EQ(ReadBytes(path), before);
        // The bytes read from a folder are empty, so this one line checks that the folder is still
        // a folder and the file still a file.
        EXPECT_EQ(QFileInfo(path).isDir(), before.isEmpty());
        const QStringList lines = log.Lines();
        // One line for the failed load and one warning, although two flushes ran. An assertion,
        // since the lines are indexed next.
        ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("ERROR Settings: Couldn't load settings file ") + path + u": "));
        EXPECT_EQ(lines[1], QStringLiteral("WARNING Settings: Settings are not saved: ") + path +
                                QStringLiteral(" could not be loaded and is left unchanged"));
    }
}

TEST_F(SettingsStorageTest, WriteErrorsReachTheCaller)
{
    // The parent folders don't exist. For loading this is just a missing file, so the constructor
    // passes and the error comes at the flush.
    TIniSettingsStorage storage(PathOf(QStringLiteral("missing/folder/options.ini")));
    storage.WriteInteger(General, QStringLiteral("X"), 1);
    EXPECT_THROW(storage.Flush(), ESettingsFileError);
}

// A read-only folder is known when the file opens: the storage says why changes are not saved, and its
// flushes keep the old file without throwing (before, the error left the window's destructor and aborted).
// A folder that turns read-only later makes a flush throw, and the old file stays intact too.
TEST_F(SettingsStorageTest, ReadOnlyFolderIsToldAtOnceAndKeepsTheOldFile)
{
    const QString folder = PathOf(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/options.ini");
    // Without a byte-order mark or a blank line at the end, so even a rewrite with unchanged
    // settings would show in the comparison.
    const QByteArray before("[General]\r\nLanguage=English\r\n");
    WriteBytes(path, before);
    {
        // Lasts to the end of this block. The second storage below needs the folder writable again
        // when it opens.
        TestSupport::TReadOnlyFolder readOnly(folder);
        if (!readOnly.Active())
            GTEST_SKIP() << "this file system cannot make a folder read-only";
        TIniSettingsStorage storage(path);
        EXPECT_FALSE(storage.SaveProblem().isEmpty());
        // The file itself was read without trouble; a problem with saving is reported apart from a
        // failed load.
        EXPECT_FALSE(storage.LoadFailed());
        storage.WriteString(General, QStringLiteral("Language"), QStringLiteral("German"));
        EXPECT_NO_THROW(storage.Flush());
        EXPECT_EQ(ReadBytes(path), before);
    }
    // Opened while the folder is writable, so it has no problem to report and will attempt the
    // save.
    TIniSettingsStorage storage(path);
    EXPECT_TRUE(storage.SaveProblem().isEmpty());
    storage.WriteString(General, QStringLiteral("Language"), QStringLiteral("German"));
    // Declared after the storage, so the folder is writable again before the storage and then the
    // temporary folder are destroyed.
    TestSupport::TReadOnlyFolder readOnly(folder);
    EXPECT_THROW(storage.Flush(), ESettingsFileError);
    EXPECT_EQ(ReadBytes(path), before);
}

// A program that opened the folder of another one read-only never writes its settings.
TEST_F(SettingsStorageTest, AReadOnlyStorageNeverWritesItsFile)
{
    const QString path = PathOf(QStringLiteral("options.ini"));
    const QByteArray before("[General]\r\nLanguage=English\r\n");
    WriteBytes(path, before);
    TIniSettingsStorage storage(path);
    // The text given here is returned unchanged by SaveProblem, so it should be a reason that can
    // be shown to the user.
    storage.SetReadOnly(QStringLiteral("another program uses the data folder"));
    EXPECT_EQ(storage.SaveProblem(), QStringLiteral("another program uses the data folder"));
    storage.WriteString(General, QStringLiteral("Language"), QStringLiteral("German"));
    // A storage set to read-only skips the save without an error, unlike one whose save fails.
    EXPECT_NO_THROW(storage.Flush());
    EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(SettingsStorageTest, WrappedIniObjectIsNeverWritten)
{
    TMemIniFile ini;
    ini.WriteString(General, QStringLiteral("A"), QStringLiteral("1"));
    // The working directory is moved to the empty temporary folder, so a file written under an
    // empty or relative name would land there and be found.
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(FDir.path()));
    {
        TIniSettingsStorage storage(&ini);
        storage.WriteString(General, QStringLiteral("B"), QStringLiteral("2"));
        EXPECT_NO_THROW(storage.Flush());
        EXPECT_TRUE(storage.FilePath().isEmpty());
    }
    // Restored before the checks, as the setting belongs to the whole process and some systems
    // can't delete a folder that is in use as the working directory.
    QDir::setCurrent(cwd);
    EXPECT_TRUE(QDir(FDir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_EQ(ini.ReadString(General, QStringLiteral("b"), {}), QStringLiteral("2")); // the caller's object lives on
}
} // namespace
