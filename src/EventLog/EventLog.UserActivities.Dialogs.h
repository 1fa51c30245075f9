// The user-activity dialog: the Remote Desktop logon, logoff, disconnect and reconnect events of a
// server, for all users or one, with the HTML report of their figures.
#pragma once

#include "EventLog.Dialogs.h"
#include "Tree.ColumnStates.h"

class TDlgUserActivities : public TDlgEventLog
{
    Q_OBJECT

public:
    TDlgUserActivities(QWidget* AOwner, const QString& AServer, const QString& AUser);
    ~TDlgUserActivities() override;

protected:
    QString EventTypeName(uint16_t AEventID) const override;
    QString GetCellText(const TTreeNode* ANode, int AColumn) const override;
    void AfterEventsLoaded() override;
    void ExportReport() override;

private:
    TColumnSettings FColumnSettings;
};

// Shows the dialog modally, owned by the main window (or owner when given).
void ShowUserActivitiesDialog(const QString& AServer, const QString& AUser, QWidget* owner = nullptr);
void ShowServerActivitiesDialog(const QString& AServer, QWidget* owner = nullptr);
