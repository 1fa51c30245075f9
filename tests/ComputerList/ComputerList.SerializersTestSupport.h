// Shared by the computer-list file tests: a deterministic data protection (so files with passwords
// can be compared byte for byte), the fixture folder, a sample list that uses every stored property,
// and a one-line-per-item dump of a list for comparisons.
#pragma once

#include <gtest/gtest.h>

#include "ComputerList.FixedDataProtection.h"
#include "ComputerList.Model.h"
#include "ComputerList.Serializers.Base.h"
#include "ComputerList.Serializers.Factory.h"
#include "Platform.DataProtection.h"
#include "Platform.Errors.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ostream>

// Readable failure output for texts and text lists.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace ComputerListSerializersTestSupport
{
// The macro has to expand to a string literal, because the slash is joined to it at compile time.
// The relative path comes without a leading slash, as in "golden/sample.json".
inline QString FixturePath(const QString& relative)
{
    return QStringLiteral(KORVANE_COMPUTERLIST_FIXTURES "/") + relative;
}

// A failed open is recorded with EXPECT_TRUE because the ASSERT macros cannot be used in a
// function that returns a value. The caller's comparison still runs, but the test has already
// failed.
inline QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// The parent takes ownership through the unique_ptr, so the returned pointer is borrowed and must
// not be deleted. The cast relies on AddChild handing back the item it was given.
inline TComputerObject* AddComputer(TGroupObject& parent, const QString& name, const QString& description = {})
{
    return static_cast<TComputerObject*>(parent.AddChild(std::make_unique<TComputerObject>(name, description)));
}

inline TGroupObject* AddGroup(TGroupObject& parent, const QString& name, const QString& description = {})
{
    return static_cast<TGroupObject*>(parent.AddChild(std::make_unique<TGroupObject>(name, description)));
}

// All three values are written on every call, so leaving out the user and password sets them to
// empty text.
inline void SetCredentials(TComputerListItem& item, TUserConnectAs mode, const QString& user = {},
                           const QString& password = {})
{
    item.SetUserConnectAs(mode);
    item.SetUserName(user);
    item.SetUserPassword(password);
}

// Every stored property at least once, characters that need escaping in JSON and XML, non-ASCII text,
// the text delimiter inside a description, an empty group and every connect-as mode.
inline void BuildSampleList(TComputerList& list)
{
    SetCredentials(list, TUserConnectAs::Specified, QStringLiteral("CORP\\admin"), QStringLiteral("r00t-pw"));

    TGroupObject* europe = AddGroup(list, QStringLiteral("Europe"), QStringLiteral("EU sites"));
    europe->SetChecked(true);
    europe->SetExpanded(true);
    europe->SetImageName(QStringLiteral("flag-eu"));
    europe->SetNotes(QStringLiteral("Line one\nLine \"two\" <&> 'three'\ttab"));

    TComputerObject* paris = AddComputer(*europe, QStringLiteral("srv-paris"), QStringLiteral("Mail server"));
    paris->SetChecked(true);
    paris->SetFavorite(true);
    SetCredentials(*paris, TUserConnectAs::Specified, QStringLiteral("paris\\ops"),
                   QStringLiteral("P\u00e4ssw\u00f6rd \u20ac"));

    TGroupObject* empty = AddGroup(*europe, QStringLiteral("Empty"));
    SetCredentials(*empty, TUserConnectAs::Current);

    TComputerObject* address = AddComputer(*europe, QStringLiteral("10.0.0.2"));
    SetCredentials(*address, TUserConnectAs::Prompt);
    address->SetImageName(QStringLiteral("server-rack"));

    // The description itself contains " | ", so a reader of the text format has to split at the
    // first delimiter to get the name "ws-büro" and the description "Büro | Flur".
    TComputerObject* office = AddComputer(list, QStringLiteral("ws-b\u00fcro"), QStringLiteral("B\u00fcro | Flur"));
    SetCredentials(*office, TUserConnectAs::Specified, QStringLiteral("u"), QString());

    TComputerObject* share = AddComputer(list, QStringLiteral("fs1"), QStringLiteral("C:\\Shares\\\"q\"/x"));
    share->SetChecked(true);
    share->SetNotes(QStringLiteral("Backup at 02:00"));
}

// Keeps each item on one line of the dump. Backslashes must be doubled first: if newlines went
// first, the backslash of each new "\n" would itself be doubled, and a real newline would look
// like a typed backslash followed by "n".
inline QString Escaped(QString text)
{
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\n', QStringLiteral("\\n"));
    text.replace(u'\r', QStringLiteral("\\r"));
    text.replace(u'\t', QStringLiteral("\\t"));
    return text;
}

inline QString DumpCredentials(const TComputerListItem& item)
{
    if (item.UserConnectAs() == TUserConnectAs::Inherited)
        return {};
    // A mode without a text of its own is shown as its number, so that two different invalid modes
    // do not both read "Unknown" and compare as equal.
    QString text = QStringLiteral(" as=") + (ConnectAsToText(item.UserConnectAs()) == QStringLiteral("Unknown")
                                                 ? QString::number(int(item.UserConnectAs()))
                                                 : ConnectAsToText(item.UserConnectAs()));
    // Specified shows the user and password even when empty, as in "as=Specified:u/". Other modes
    // show them only when one is set, so a leftover name or password on a Prompt item makes a
    // comparison fail.
    if (item.UserConnectAs() == TUserConnectAs::Specified || !item.UserName().isEmpty() ||
        !item.UserPassword().isEmpty())
        text += u':' + Escaped(item.UserName()) + u'/' + Escaped(item.UserPassword());
    return text;
}

// Walks depth first and appends a group before its children, so the order of the lines is the
// order of the items. Depth 0 is a top-level item; each level below adds two spaces.
inline void DumpChildren(const TGroupObject& group, int depth, QStringList& lines)
{
    for (TComputerListItem* child : group)
    {
        const auto* subgroup = dynamic_cast<const TGroupObject*>(child);
        const auto* computer = dynamic_cast<const TComputerObject*>(child);
        QString line = QString(depth * 2, u' ') + (subgroup ? QStringLiteral("G ") : QStringLiteral("C ")) +
                       Escaped(child->Name()) + QStringLiteral(" | ") + Escaped(child->Description());
        if (child->Checked())
            line += QStringLiteral(" checked");
        if (subgroup && subgroup->Expanded())
            line += QStringLiteral(" expanded");
        if (computer && computer->Favorite())
            line += QStringLiteral(" favorite");
        // Only the offline state is marked, so expected lines without the mark also require that
        // loaded computers count as online.
        if (computer && !computer->IsOnline())
            line += QStringLiteral(" offline");
        if (!child->ImageName().isEmpty())
            line += QStringLiteral(" image=") + child->ImageName();
        if (!child->Notes().isEmpty())
            line += QStringLiteral(" notes=") + Escaped(child->Notes());
        line += DumpCredentials(*child);
        lines.append(line);
        if (subgroup)
            DumpChildren(*subgroup, depth + 1, lines);
    }
}

// "ROOT<credentials>" then one line per item, indented by depth.
inline QStringList Dump(const TComputerList& list)
{
    QStringList lines{QStringLiteral("ROOT") + DumpCredentials(list)};
    DumpChildren(list, 0, lines);
    return lines;
}

// A registry with the four formats, a fixed data protection and a temporary folder.
class ComputerListFilesTest : public ::testing::Test
{
protected:
    // Runs before each test, so registration is repeated when several tests share a process. The
    // protection must be swapped before a test saves or loads passwords, and the old one is kept
    // for TearDown.
    void SetUp() override
    {
        RegisterComputerListSerializers();
        FPreviousProtection = platform::SetDataProtection(std::make_shared<TFixedDataProtection>());
        // This check comes last because a fatal failure skips the test body but not TearDown,
        // which needs the previous protection to be stored by then.
        ASSERT_TRUE(FTemp.isValid());
    }
    void TearDown() override { platform::SetDataProtection(FPreviousProtection); }

    // An empty name gives the temporary folder itself, which some tests use to list its files.
    QString TempPath(const QString& name) const { return FTemp.filePath(name); }

    static void Save(const TComputerList& list, const QString& path, bool credentials = true)
    {
        TComputerListSerializerFactory::CreateSerializerByExtension(path)->SaveToFile(&list, path, credentials);
    }
    static void Load(TComputerList& list, const QString& path, bool credentials = true)
    {
        TComputerListSerializerFactory::CreateSerializerByExtension(path)->LoadFromFile(&list, path, credentials);
    }
    static QStringList LoadDump(const QString& path, bool credentials = true)
    {
        TComputerList list;
        Load(list, path, credentials);
        return Dump(list);
    }

private:
    QTemporaryDir FTemp;
    std::shared_ptr<platform::IDataProtection> FPreviousProtection;
};
} // namespace ComputerListSerializersTestSupport
