// The user profiles of one or more servers: read in the background (one server after the other in list order,
// each server's profiles in the order it reports them), listed with status, health and last use, filtered by
// type and inactivity, deleted after a confirmation, copied, exported as CSV and written as an HTML report.
#pragma once

#include "Tools.UserProfiles.Types.h"
#include "Tree.BackgroundTableDialog.h"
#include "Tree.ColumnStates.h"

#include <QStringList>

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSpinBox;
class TListTree;
class TTreeNode;

// Compares two profiles by a list column; the "no column" index compares as User.
int CompareUserProfiles(const TUserProfile& a, const TUserProfile& b, int column);
// The server names of a comma text: commas and blanks separate, double quotes group.
QStringList ServerNamesFromCommaText(const QString& text);

class TDlgUserProfiles : public TBackgroundTableDialog
{
    Q_OBJECT

public:
    TDlgUserProfiles(QWidget* owner, const QString& servers);
    ~TDlgUserProfiles() override;

    const QStringList& Servers() const { return FServers; }
    TListTree* List() const { return vstProfiles; }
    void ApplyCaption();
    void ApplyFilter();
    bool ProfileMatchesFilter(const TUserProfile& profile) const;
    void StartRetrieveUserProfiles();
    void StartDeleteUserProfiles();
    void OpenProfilePath();
    void ExportReport();
    // The rows in list order under a heading line of the captions, as "Export to file" writes them.
    QByteArray ExportCsv() const;
    void reject() override; // while busy: cancels the running step instead of closing

protected:
    void StartFirstRead() override { StartRetrieveUserProfiles(); }
    void PrepareShow() override;
    QString CellText(const TTreeNode* node, int column) const override;
    QString EmptyText() const override;
    void UpdateActions() override;
    void CancelRead() override;

private:
    struct TRetrieval;

    void BuildForm();
    void ConfigureTree();
    void StartNextServer(const std::shared_ptr<TRetrieval>& retrieval);
    void AddProfiles(const TUserProfileCollection& profiles);
    void RetrievalCompleted(const TRetrieval& retrieval);
    void ExportToFile();
    void SelectAllRows();

    QStringList FServers;
    int32_t FReceived = 0;
    TColumnSettings FColumnSettings;

    QLabel* lblUserProfiles = nullptr;
    QComboBox* cmbFilterProfleType = nullptr;
    QSpinBox* edFilterTime = nullptr;
    QComboBox* cmbFilter = nullptr;
    TListTree* vstProfiles = nullptr;
    QPushButton* btnExportToFile = nullptr;
    QPushButton* btnExportHTML = nullptr;
    QPushButton* btnDelete = nullptr;
    QProgressBar* ActivityIndicator = nullptr;
    QPushButton* CancelBtn = nullptr;
    QMenu* pmUserProfiles = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actCopySelected = nullptr;
    QAction* actCopyAll = nullptr;
    QAction* actExport = nullptr;
    QAction* actDelete = nullptr;
    QAction* actOpenProfilePath = nullptr;
    QAction* actSelectAll = nullptr;
};

// Shows the dialog modally for the servers (names joined by ",").
void ShowUserProfilesDialog(const QString& servers);
