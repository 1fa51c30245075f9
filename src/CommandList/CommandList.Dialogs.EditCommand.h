// The dialog in which the user creates or changes one tool: name, kind (a program started through the shell or
// one of the two built-in commands), program, verb, parameters, working directory, the kind of row it acts on,
// what happens with several rows, and its icon. It exchanges plain values with its caller.
#pragma once

#include "CommandList.Types.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

class TDlgCommandEdit : public QDialog
{
    Q_OBJECT

public:
    // The icons offered are those of the image list (a TVirtualImageList; none without one), never the
    // greyed twins named "..._Disabled".
    TDlgCommandEdit(QWidget* owner, QObject* imageList);

    void SetCommandName(const QString& name);
    void SetFileName(const QString& fileName);
    void SetParameters(const QString& parameters);
    void SetDirectory(const QString& directory);
    void SetImageName(const QString& imageName);
    // Keeps an operation the verb list does not hold (a show mode, say) unless the user picks a verb.
    void SetOperation(const QString& operation);
    void SetLevel(TCommandLevel level);
    void SetMultiTarget(TCommandMultiTarget multiTarget);

    QString GetName() const;
    QString GetFileName() const;
    QString GetParameters() const;
    QString GetDirectory() const;
    QString GetImageName() const { return FImageName; }
    QString GetOperation() const;
    TCommandLevel GetLevel() const;
    TCommandMultiTarget GetMultiTarget() const;

    TInternalCommandType GetCommandType() const;
    void SetCommandType(TInternalCommandType type);
    bool CanAccept() const;

    QComboBox* CommandTypeBox() const { return cbCommandType; }
    QLineEdit* FileNameEdit() const { return edFileName; }
    QComboBox* ShellOperationBox() const { return cbShellOperation; }
    QListWidget* IconList() const { return lvIcons; }
    QPushButton* OkButton() const { return OKBtn; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateCommandTypeControls();
    void SelectIcon(const QString& name);
    void CenterSelectedIcon();
    void BrowseProgram();
    void BrowseDirectory();
    void UpdateOk();
    // The placeholders a tool of the chosen level can use.
    void UpdateHint();

    QObject* FImageList = nullptr;
    QString FImageName;
    QString FStoredOperation; // an operation outside the verb list, kept while the user leaves the list alone
    bool FOperationTouched = false;

    QLineEdit* edName = nullptr;
    QComboBox* cbCommandType = nullptr;
    QComboBox* cbLevel = nullptr;
    QLineEdit* edFileName = nullptr;
    QToolButton* btnFileName = nullptr;
    QLabel* lblShellOperation = nullptr;
    QComboBox* cbShellOperation = nullptr;
    QLineEdit* edParameters = nullptr;
    QLabel* lblHintVariables = nullptr;
    QLineEdit* edDirectory = nullptr;
    QComboBox* cbMultiTarget = nullptr;
    QListWidget* lvIcons = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};

// Shows the dialog ("Edit tool" for a name, else "Add tool"); on OK the eight values take the dialog's and the
// result is true; on Cancel they keep theirs.
bool ShowCommandEditDialog(QString& name, QString& operation, QString& fileName, QString& parameters,
                           QString& directory, QString& imageName, TCommandLevel& level,
                           TCommandMultiTarget& multiTarget, QObject* imageList);
