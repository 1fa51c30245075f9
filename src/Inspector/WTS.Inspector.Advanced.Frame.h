// The "Active Directory" page of an inspector frame: the directory details of a focused session's account
// or of a focused server's computer account. The page never asks the directory itself: it puts its question
// to the directory manager, which answers from its cache and looks up in background tasks, and reads the
// cache every 400 ms while it waits (only while the page is the active one). Until there are sections to
// list, the empty tree tells why (turned off, no domain, local account, asking, not found, failed) and
// offers "Try again" or "Preferences" where they help. Directory values are shown as plain text.
#pragma once

#include "WTS.Inspector.Advanced.h"

#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QPushButton;
class QTimer;
class TListTree;
class TTreeNode;
class TWTSEntity;

enum class TAdvancedSubject
{
    asvNothing,
    asvAccount,
    asvComputer
};

enum class TAdvancedPageState
{
    apsNothing,
    apsTurnedOff,
    apsNoDirectory,
    apsAddress,
    apsLocalAccount,
    apsAsking,
    apsAnswered,
    apsMissing,
    apsFailed
};

class TWTSInspectorAdvancedFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TWTSInspectorAdvancedFrame(QWidget* parent = nullptr);

    // A session is asked about as an account, a server as a computer; anything else (a process, null)
    // has no directory page.
    static TAdvancedSubject SubjectKindOf(const TWTSEntity* entity);
    static bool Applies(const TWTSEntity* entity) { return SubjectKindOf(entity) != TAdvancedSubject::asvNothing; }

    // Shows the entity's details, deciding anew what to ask; the same subject again changes nothing. The
    // page reads the entity only here: the caller sets another subject (or none) before the entity goes.
    void SetSubject(TWTSEntity* entity);
    // The page is the shown page of its frame: it polls only then.
    void SetActive(bool value);
    bool IsActive() const { return FActive; }
    void Clear();
    void LanguageChanged();
    // Decides the current subject anew (the directory was switched on or off, or its answers changed).
    void DirectoryOptionsChanged();

    TAdvancedSubject Kind() const { return FKind; }
    TAdvancedPageState State() const { return FState; }
    const TAdvancedSections& Sections() const { return FSections; }
    // The text the empty tree shows for the current state.
    QString StateMessage() const;
    TListTree* Tree() const { return vstAdvanced; }

    // Raised by "Preferences" (shown while the directory details are turned off), with the page as sender.
    std::function<void(QObject* sender)> OnOpenSettings;

public slots:
    // One poll of the directory manager's answers (the 400 ms timer).
    void tmrAskTimer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the page was asked about, read once from the entity.
    struct TSubject
    {
        TAdvancedSubject Kind = TAdvancedSubject::asvNothing;
        QString UserName;
        QString DomainName;
        QString ServerName;
        bool operator==(const TSubject& other) const = default;
    };

    void BuildControls();
    void Localize();
    void Decide();
    void SetState(TAdvancedPageState state);
    void UpdateTimer();
    // The state of the answer polled and whether a new answer was taken in.
    TDirectoryLookupState Poll(bool& newAnswer);
    void RebuildSections();
    void FitNameColumn();
    QString NodeText(const TTreeNode* node, int column) const;
    const TAdvancedRow* RowOf(const TTreeNode* node) const;
    void ShowHint(const QPoint& viewportPos, const QPoint& globalPos);
    void btnRetryClick();
    void btnSettingsClick();
    void actRefreshExecute();

    QWidget* pnlAction = nullptr;
    QPushButton* btnRetry = nullptr;
    QPushButton* btnSettings = nullptr;
    TListTree* vstAdvanced = nullptr;
    QMenu* pmAdvanced = nullptr;
    QAction* actCopyValue = nullptr;
    QAction* actCopyNameAndValue = nullptr;
    QAction* actCopyAll = nullptr;
    QAction* actRefresh = nullptr;
    QTimer* tmrAsk = nullptr;

    const TWTSEntity* FEntity = nullptr; // the subject's identity only; never read after SetSubject
    TSubject FSubject;
    TAdvancedSubject FKind = TAdvancedSubject::asvNothing;
    QString FDomain;
    QString FAccount;
    QString FHost;
    QString FServer;
    TAdvancedPageState FState = TAdvancedPageState::apsNothing;
    bool FActive = false;
    TDirectoryUser FUser;
    TDirectoryAdvanced FAnswer;
    TDirectoryComputer FComputer;
    TAdvancedSections FSections;
};
