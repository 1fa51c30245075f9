// The failed-logon dialog: the failed logons of a server's security log, for all users or one, with
// a readable failure reason and the HTML report of their figures.
#pragma once

#include "EventLog.Dialogs.h"
#include "Tree.ColumnStates.h"

class TDlgFailedLogons : public TDlgEventLog
{
    Q_OBJECT

public:
    TDlgFailedLogons(QWidget* AOwner, const QString& AServer, const QString& AUser);
    ~TDlgFailedLogons() override;

protected:
    QString EventTypeName(uint16_t AEventID) const override;
    QString GetCellText(const TTreeNode* ANode, int AColumn) const override;
    void AfterEventsLoaded() override;
    void ExportReport() override;

private:
    TColumnSettings FColumnSettings;
};

// Shows the dialog modally, owned by the main window (or owner when given); the user may be empty.
void ShowFailedLogonsDialog(const QString& AServer, const QString& AUser, QWidget* owner = nullptr);
