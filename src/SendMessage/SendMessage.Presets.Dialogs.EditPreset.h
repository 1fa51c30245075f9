// The dialog that edits one preset (name, title, type, text), and the prompt that names a category.
#pragma once

#include "SendMessage.Types.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TDlgPresetEdit : public QDialog
{
public:
    explicit TDlgPresetEdit(QWidget* owner = nullptr);

    // The texts without leading and trailing white space.
    QString GetPresetName() const;
    QString GetPresetTitle() const;
    QString GetPresetText() const;
    TMsgType GetMessageType() const;
    void SetPresetName(const QString& value);
    void SetPresetTitle(const QString& value);
    void SetPresetText(const QString& value);
    void SetMessageType(TMsgType value);

private:
    // OK only while name and text are not blank.
    void UpdateOK();

    QLineEdit* edName;
    QLineEdit* edTitle;
    QComboBox* cmbMessageType;
    QPlainTextEdit* mMessage;
    QPushButton* OKBtn;
};

// Edits the four values; the caption is "Edit preset" for a named preset, else "Create preset". On OK the
// arguments receive the trimmed texts and the type and the result is true; otherwise they stay.
bool ExecutePresetEditDialog(QString& name, QString& title, QString& text, TMsgType& messageType);
// An input box "Add category" / "Edit category"; true with the trimmed name when OK was given a name that is not
// blank.
bool PromptPresetCategoryName(QString& name);
