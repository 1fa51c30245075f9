// "Add computers from...": choose a discovery source and its options, watch the search fill a
// preview, then choose the target group and how duplicates are handled. The list changes only when
// "Finish" is pressed, and only through the controller's editing operations.
#pragma once

#include <QDialog>
#include <QHash>
#include <QStringList>

#include <memory>
#include <vector>

#include "ComputerList.Sources.Base.h"

class QAction;
class QComboBox;
class QLineEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TComputerListController;
class TGroupObject;
class TSourceFrameBase;

class TdlgWizardComputerList : public QDialog
{
    Q_OBJECT

public:
    explicit TdlgWizardComputerList(TComputerListController* manager, QWidget* owner = nullptr);
    ~TdlgWizardComputerList() override;

    // The names "Finish" added, in order.
    QStringList GetImportedNames() const { return FImportedNames; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void cmbImportFromSelect();
    void rbGroupingClick();
    void actNextExecute();
    void actBackExecute();
    void actCancelExecute();
    void btnFinishClick();
    // The enabling of Next and Back; called after every change that may alter it.
    void UpdateActions();
    void UpdateButtons();

    void ShowFrame(TSourceID id);
    bool CurrentFrameValid() const;
    void StartSearch();
    void StopSearch();
    void ComputerDiscovered(const TDiscoveredComputer& computer);
    void DiscoveryComplete(const QString& error);
    void PrepareFinishPage();
    QString GenerateNewGroupName() const;
    void Import();
    void ImportComputer(const QString& name, const QString& description, TGroupObject* group, QStringList& imported);

    QTreeWidgetItem* FindGroupNode(const QString& name) const;
    void RefreshNode(QTreeWidgetItem* node) const;
    bool TreeIsEmpty() const;

    TComputerListController* FManager;
    std::unique_ptr<TComputerSourceBase> FCurrentSource;
    std::vector<TComputerSourceClass> FSourceClasses;
    QHash<int, TSourceFrameBase*> FSourceFrames; // by TSourceID
    TSourceFrameBase* FCurrentFrame = nullptr;
    QStringList FImportedNames;
    QString FGeneratedGroupName;

    QStackedWidget* FPages;
    QWidget* FImportPage;
    QWidget* FSearchPage;
    QWidget* FFinishPage;
    QComboBox* FImportFrom;
    QWidget* FSourceConfig;
    QProgressBar* FActivity;
    QLabel* FSearchStatus; // searching, what was found, or that nothing was
    QTreeWidget* FTree;
    QRadioButton* FLeaveGrouping;
    QRadioButton* FAddToNewGroup;
    QRadioButton* FAddToExisting;
    QLineEdit* FNewGroupName;
    QComboBox* FGroup;
    QRadioButton* FDupAddNew;
    QRadioButton* FDupSkip;
    QRadioButton* FDupDeleteOld;
    QAction* FActBack;
    QAction* FActNext;
    QAction* FActCancel;
    QPushButton* FBack;
    QPushButton* FNext;
    QPushButton* FFinish;
    // While a search runs, Next is checked again and again: the run ends on its worker after its
    // completion was handed over.
    QTimer* FActionTimer;
};

// Shows the wizard modally over the active window; true with the imported names when it closed with
// "Finish", false with no names otherwise.
bool ShowImportWizard(TComputerListController* manager, QStringList& names);
