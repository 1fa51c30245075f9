// "Add multiple computers...": one name pattern, a live preview of the names it gives and an
// optional group to put them in. The pattern language is in ComputerList.NamePatterns.
#pragma once

#include <QDialog>
#include <QStringList>

#include "ComputerList.NamePatterns.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TNamedImageList;

class TdlgAddMultipleComputers : public QDialog
{
    Q_OBJECT

public:
    // The preview holds at most this many name nodes.
    static constexpr int MaxPreviewNames = 1000;

    explicit TdlgAddMultipleComputers(QWidget* owner = nullptr, const TNamedImageList* imageList = nullptr);

    static TPatternExpansionResult ExpandPattern(const QString& pattern);

    const QStringList& ExpandedNames() const { return FLastExpandedNames; }
    const QString& GroupName() const { return FGroupName; }

private:
    void edPatternChange();
    void edPatternRightButtonClick();
    void actAddUpdate();
    void actAddExecute();
    void ShowError();
    QIcon ImageOf(const QString& name) const;

    QLineEdit* FPattern = nullptr;
    QLineEdit* FGroupEdit = nullptr;
    QLabel* FPreviewCount = nullptr;
    QTreeWidget* FPreview = nullptr;
    QAction* FActAdd = nullptr;
    QPushButton* FOK = nullptr;
    const TNamedImageList* FImageList;
    QStringList FLastExpandedNames;
    QString FGroupName;
    QString FLastError;
};

// True when OK closed the dialog with names: groupName (possibly empty) and names then hold them.
// Both outputs start empty.
bool ShowAddMultipleComputers(QString& groupName, QStringList& names, const TNamedImageList* imageList);
