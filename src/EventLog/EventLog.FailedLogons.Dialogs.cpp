/*
 * Fits the shared event-log dialog to failed logons by giving it a reader, a result list, the cell
 * texts and a report. The constructor restores size, period and columns, and the destructor stores
 * them again under the same keys. The loaded list feeds both the grid and the report, whose
 * figures are calculated from it at export time.
 */
#include "EventLog.FailedLogons.Dialogs.h"

#include "Common.Format.h"
#include "Common.Forms.Stored.h"
#include "EventLog.FailedLogons.Analytics.h"
#include "EventLog.FailedLogons.Export.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"
#include "Tree.ColumnLayout.h"
#include "Tree.ListTree.h"

#include <QLocale>

namespace FailedLogonsDialogsUnit
{
const QString SettingsPrefix = QStringLiteral("DlgFailedLogons");

QString Tr(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}
} // namespace FailedLogonsDialogsUnit

using namespace FailedLogonsDialogsUnit;

TDlgFailedLogons::TDlgFailedLogons(QWidget* AOwner, const QString& AServer, const QString& AUser)
    : TDlgEventLog(AOwner, AServer, AUser, &TFailedLogonsReader::Create,
                   [] { return std::make_unique<TFailedLogonDataList>(); })
{
    setObjectName(QStringLiteral("DlgFailedLogons"));
    setWindowTitle(AUser.isEmpty() ? Format(Tr(LANG_TEXT("Failed logons - %s")), {AServer})
                                   : Format(Tr(LANG_TEXT("Failed logons - %s@%s")), {AUser, AServer}));
    RestoreControlSize(this, SettingsPrefix, 900, 550);
    // The stored index may lie outside the periods known here, so it is checked before it is
    // selected and falls back to today.
    int period = ReadDialogInteger(SettingsPrefix, QStringLiteral("PeriodIndex"), pToday);
    if (period < 0 || period >= PeriodCount)
        period = pToday;
    SelectPeriod(period);
    // The count here, the captions below and the cases 0 to 4 in GetCellText describe the same
    // five columns and must change together.
    vstLog->Header()->SetCount(5);
    FColumnSettings.Initialize(QStringLiteral("EventLog.FailedLogons.Columns"),
                               Tr(LANG_TEXT("Event,Time Created,User,Address,Failure Reason")), 5);
    FColumnSettings.LoadFromStorage();
    // Only a first use gets this default; a stored sort order is left as the user set it.
    if (!FColumnSettings.FLoadedFromStorage)
        FColumnSettings.SetSort(TimeColumn, TColumnSortDirection::csdDescending); // newest first
    ApplyToTree(FColumnSettings, vstLog);
}

TDlgFailedLogons::~TDlgFailedLogons()
{
    // The tree is inherited, so it still exists while this body runs. Its state must be captured
    // before the settings are saved, or the user's last changes would be lost.
    CaptureFromTree(FColumnSettings, vstLog);
    FColumnSettings.SaveToStorage();
    SaveFormSize(this, SettingsPrefix);
    WriteDialogInteger(SettingsPrefix, QStringLiteral("PeriodIndex"), PeriodIndex());
}

QString TDlgFailedLogons::EventTypeName(uint16_t AEventID) const
{
    // 4625 is the Windows event for a failed logon; another id is shown as its number.
    return AEventID == 4625 ? Tr(LANG_TEXT("Logon failed")) : QString::number(AEventID);
}

QString TDlgFailedLogons::GetCellText(const TTreeNode* ANode, int AColumn) const
{
    // The static cast relies on the list holding only failed-logon records, which is what
    // TFailedLogonsReader creates. A node without a record gives an empty cell.
    const auto* event = static_cast<const TEventDataFailedLogon*>(RecordOf(ANode));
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
    case 4:
        return FailureReasonColumnText(*event);
    default:
        return {};
    }
}

void TDlgFailedLogons::AfterEventsLoaded()
{
    AutoFitIfNeeded(FColumnSettings, vstLog);
}

void TDlgFailedLogons::ExportReport()
{
    // The cast gives null when there is no list or it is of another type. That case and an empty
    // list end here, with no report started.
    const auto* events = dynamic_cast<const TFailedLogonDataList*>(ResultList());
    if (!events || events->Count() == 0)
        return;
    // The callback holds a plain pointer to the list, so the list must stay alive and unchanged
    // until the report is written.
    RunEventReport(TFailedLogonExporter::Sections(), TFailedLogonExporter::GetTemplateDirectory(),
                   QStringLiteral("DlgFailedLogonsExport"), QStringLiteral("failed_logons"),
                   [this, events](const TReportExportResult& options)
                   {
                       TFailedLogonSummary summary;
                       summary.Calculate(*events);
                       TFailedLogonAnalytics analytics;
                       // The same two dates go to the analytics and to the report, so the daily
                       // chart and the printed period agree.
                       analytics.Calculate(*events, FDateFrom, FDateTo);
                       TFailedLogonExporter::ExportToHTML(options.OutputPath, options.TemplatePath, *events, summary,
                                                          analytics, FServerName, FDateFrom, FDateTo,
                                                          options.EnabledSections);
                   });
}

void ShowFailedLogonsDialog(const QString& AServer, const QString& AUser, QWidget* owner)
{
    // The dialog lives on the stack: exec returns once it is closed, and the destructor then
    // stores the layout.
    TDlgFailedLogons dialog(owner ? owner : EventDialogOwner(), AServer, AUser);
    dialog.exec();
}
