/*
 * Adds to the event log dialog what the session events need: a reader, a list type, four columns,
 * type names and the report export. The constructor restores size, period and column layout from
 * storage and the destructor writes them back under the same keys, so a renamed key loses the
 * stored state. The show functions keep the dialog on the stack and return once it is closed.
 */
#include "EventLog.UserActivities.Dialogs.h"

#include "Common.Format.h"
#include "Common.Forms.Stored.h"
#include "EventLog.UserActivities.Analytics.h"
#include "EventLog.UserActivities.Export.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"
#include "Tree.ColumnLayout.h"
#include "Tree.ListTree.h"

#include <QDir>
#include <QLocale>

namespace UserActivitiesDialogsUnit
{
const QString SettingsPrefix = QStringLiteral("DlgUserActivities");

QString Tr(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

} // namespace UserActivitiesDialogsUnit

using namespace UserActivitiesDialogsUnit;

TDlgUserActivities::TDlgUserActivities(QWidget* AOwner, const QString& AServer, const QString& AUser)
    : TDlgEventLog(AOwner, AServer, AUser, &TUserActivitiesReader::Create,
                   [] { return std::make_unique<TUserActivityDataList>(); })
{
    setObjectName(QStringLiteral("DlgUserActivities"));
    setWindowTitle(AUser.isEmpty() ? Format(Tr(LANG_TEXT("User activity - %s")), {AServer})
                                   : Format(Tr(LANG_TEXT("User activity - %s@%s")), {AUser, AServer}));
    RestoreControlSize(this, SettingsPrefix, 900, 550);
    int period = ReadDialogInteger(SettingsPrefix, QStringLiteral("PeriodIndex"), pToday);
    // The stored index can lie outside the period list; such a value falls back to today before
    // SelectPeriod sees it.
    if (period < 0 || period >= PeriodCount)
        period = pToday;
    SelectPeriod(period);
    vstLog->Header()->SetCount(4);
    FColumnSettings.Initialize(QStringLiteral("EventLog.UserActivities.Columns"),
                               Tr(LANG_TEXT("Event,Time Created,User,Address")), 4);
    FColumnSettings.LoadFromStorage();
    // A sort order the user chose survives, since the default applies only when storage held no
    // layout. It has to be set before ApplyToTree passes the settings on.
    if (!FColumnSettings.FLoadedFromStorage)
        FColumnSettings.SetSort(TimeColumn, TColumnSortDirection::csdDescending); // newest first
    ApplyToTree(FColumnSettings, vstLog);
}

// This body runs before the base class is destroyed, so the inherited tree can still be read.
// Capture comes before SaveToStorage, otherwise changes made in the tree would not be stored.
TDlgUserActivities::~TDlgUserActivities()
{
    CaptureFromTree(FColumnSettings, vstLog);
    FColumnSettings.SaveToStorage();
    SaveFormSize(this, SettingsPrefix);
    WriteDialogInteger(SettingsPrefix, QStringLiteral("PeriodIndex"), PeriodIndex());
}

// The type index picks the name, so the table must keep the order of UserActivityTypeIndex: index
// 2 gives the translated "Disconnected". An id with index -1 is shown as its decimal number.
QString TDlgUserActivities::EventTypeName(uint16_t AEventID) const
{
    static const char* const names[] = {LANG_TEXT("Logon"), LANG_TEXT("Logoff"), LANG_TEXT("Disconnected"),
                                        LANG_TEXT("Reconnected")};
    const int type = UserActivityTypeIndex(AEventID);
    return type >= 0 ? Tr(names[type]) : QString::number(AEventID);
}

// The column numbers follow the caption list given to FColumnSettings in the constructor. A node
// without a record gives empty text.
QString TDlgUserActivities::GetCellText(const TTreeNode* ANode, int AColumn) const
{
    const TEventDataBase* event = RecordOf(ANode);
    if (!event)
        return {};
    switch (AColumn)
    {
    case 0:
        return EventTypeName(event->EventID);
    case 1:
    {
        const QDateTime t = DateTimeToQDateTime(FileTimeToDateTimeLocal(event->TimeCreated));
        return LocalDateText(t.date()) + u' ' + LocalTimeText(t.time());
    }
    case 2:
        return event->User;
    case 3:
        return event->Address;
    default:
        return {};
    }
}

void TDlgUserActivities::AfterEventsLoaded()
{
    AutoFitIfNeeded(FColumnSettings, vstLog);
}

void TDlgUserActivities::ExportReport()
{
    // The cast gives null for a missing list or one of another type; then, as with an empty list,
    // no report is started.
    const auto* events = dynamic_cast<const TUserActivityDataList*>(ResultList());
    if (!events || events->Count() == 0)
        return;
    // The figures are calculated inside the callback, with the dialog's dates. It holds a plain
    // pointer to the list, which must therefore live until the callback has run.
    RunEventReport(TUserActivityExporter::Sections(), TUserActivityExporter::GetTemplateDirectory(),
                   QStringLiteral("DlgUserActivitiesExport"), QStringLiteral("user_activities"),
                   [this, events](const TReportExportResult& options)
                   {
                       TUserActivitySummary summary;
                       summary.Calculate(*events);
                       TUserActivityAnalytics analytics;
                       analytics.Calculate(*events, FDateFrom, FDateTo);
                       TUserActivityExporter::ExportToHTML(options.OutputPath, options.TemplatePath, *events, summary,
                                                           analytics, FServerName, FDateFrom, FDateTo,
                                                           options.EnabledSections);
                   });
}

void ShowUserActivitiesDialog(const QString& AServer, const QString& AUser, QWidget* owner)
{
    TDlgUserActivities dialog(owner ? owner : EventDialogOwner(), AServer, AUser);
    dialog.exec();
}

// An empty user name stands for all users, and the title then names the server alone.
void ShowServerActivitiesDialog(const QString& AServer, QWidget* owner)
{
    ShowUserActivitiesDialog(AServer, QString(), owner);
}
