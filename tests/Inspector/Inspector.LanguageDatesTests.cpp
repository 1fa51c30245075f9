// The dates an administrator reads in the lists, the details pane and the directory page, with the German
// texts chosen: their month names are the German ones, as in the event dialogs' date pickers.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include "Common.Format.h"
#include "InspectorTestSupport.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"
#include "Platform.Errors.h"
#include "WTS.Inspector.Advanced.h"
#include "WTS.Inspector.Model.h"
#include "WTS.Servers.h"
#include "WTS.Snapshot.h"
#include "WTS.Users.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <functional>
#include <memory>

namespace InspectorLanguageDatesTest
{
using namespace InspectorTest;

using TestSupport::TGermanInUse;

const TInspectorRow* FindRow(const TInspectorModel& model, const QString& section, const QString& name)
{
    for (const TInspectorSection& s : model.Sections())
        if (s.Name == section)
            for (const TInspectorRow& r : s.Rows)
                if (r.Name == name)
                    return &r;
    return nullptr;
}

QString AdvancedValue(const TAdvancedSections& sections, const QString& section, const QString& name)
{
    for (const TAdvancedSection& s : sections)
        if (s.Name == section)
            for (const TAdvancedRow& r : s.Rows)
                if (r.Name == name)
                    return r.Value;
    return QString();
}
} // namespace InspectorLanguageDatesTest

using namespace InspectorLanguageDatesTest;

// A server that stopped answering tells when its values were read, its sessions when they logged on, the details
// pane and the directory page their dates: in German, every one names the month in German ("Dez.", not "Dec").
TEST(DatesInTheLanguageShown, EveryShownDateNamesItsMonthInGerman)
{
    const TDateTime december = EncodeDateTime(2026, 12, 14, 7, 30);
    TClockScope clock(DateTimeToQDateTime(december));
    TGermanInUse german;
    ASSERT_EQ(TLangChanger::T(QStringLiteral("Last values read at %s")),
              QStringLiteral("Zuletzt gelesene Werte von %s"));
    const QLocale germanLocale(QStringLiteral("de-DE"));
    const QString format = QLocale::system().dateTimeFormat(QLocale::ShortFormat);

    ResetKPIOptions();
    // A server read once, as the program reads it, that then stops answering.
    TWTSLiveLists lists;
    TWTServer* server = lists.AddServer(QStringLiteral("RDS01"), QString());
    TWTSServerSnapshot snapshot;
    snapshot.ServerKey = QStringLiteral("rds01");
    snapshot.Status = TRetrieveStatus::rsAllSucceeded;
    snapshot.ServerData = ServerData();
    TWTSUserData session = Session(5, QStringLiteral("anna"));
    session.LogonTime = december;
    snapshot.Users = std::make_shared<TWTSUserMap>(TWTSUserMap{{5, session}});
    snapshot.Processes = std::make_shared<TWTSProcessMap>();
    snapshot.Timestamp = Now();
    {
        TLiveListBatches batches{lists.ServersModel(), lists.UsersModel(), lists.ProcessesModel()};
        ASSERT_TRUE(lists.ApplySnapshot(snapshot, Now()));
    }
    TWTSUser* user = server->UserList()->FindById(5);
    ASSERT_NE(user, nullptr);
    TInspectorModel details;
    details.Build(user);
    lists.ApplyFailure(QStringLiteral("rds01"),
                       {{TCollectGroup::cgConnection, platform::RPC_S_SERVER_UNAVAILABLE, false}});
    ASSERT_TRUE(server->IsStale());
    TDirectoryUser account =
        TDirectoryUser::Make(QStringLiteral("HALDEN"), QStringLiteral("anna"), TDirectoryLookupState::dlsFound);
    account.WhenCreated = december;

    struct TPlace
    {
        const char* Name;
        std::function<QString()> Text;
        QString Date; // in the user's format, with the German month's name where the format writes one
    };
    const QDateTime shown = DateTimeToQDateTime(december);
    const QString dateTime = germanLocale.toString(shown, format);
    const QString dateAndTime =
        germanLocale.toString(shown.date(), QLocale::system().dateFormat(QLocale::ShortFormat)) + u' ' +
        germanLocale.toString(shown.time(), QLocale::system().timeFormat(QLocale::LongFormat));
    const TPlace places[] = {
        {"the hint of the server that stopped answering", [&] { return server->GetHint(scServer); },
         Format(QStringLiteral("Zuletzt gelesene Werte von %s"), {dateTime})},
        {"the session's logon time in the list", [&] { return user->GetTextForColumn(ucLogonTime); }, dateTime},
        {"the session's logon time in the details pane",
         [&]
         {
             const TInspectorRow* row = FindRow(details, TLangChanger::T(QStringLiteral("Timing")),
                                                TLangChanger::T(QStringLiteral("Logon time")));
             return row ? row->CachedValue : QStringLiteral("<no row>");
         },
         dateTime},
        {"the account's creation on the directory page",
         [&]
         {
             return AdvancedValue(AccountSections(account, TDirectoryAdvanced()),
                                  TLangChanger::T(QStringLiteral("Account")),
                                  TLangChanger::T(QStringLiteral("Created")));
         },
         dateAndTime},
    };
    for (const TPlace& place : places)
    {
        const QString text = place.Text();
        EXPECT_TRUE(text.contains(place.Date)) << place.Name << ": " << text.toStdString();
    }
}
