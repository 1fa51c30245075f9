// Adds or edits one computer: name, description and notes, and optionally its credentials.
#pragma once

#include "ComputerList.Dialogs.ItemEdit.h"

class QPlainTextEdit;

class TdlgAddressComputerAndDescriptionEdit : public TItemEditDialog
{
    Q_OBJECT

public:
    explicit TdlgAddressComputerAndDescriptionEdit(QWidget* owner = nullptr);

    QLineEdit* NameEdit() const { return FNameEdit; }
    QLineEdit* DescriptionEdit() const { return FDescription; }
    QPlainTextEdit* NotesMemo() const { return FNotesMemo; }

protected:
    bool IsValidName(const QString& name) const override;

private:
    QLineEdit* FNameEdit = nullptr;
    QLineEdit* FDescription = nullptr;
    QPlainTextEdit* FNotesMemo = nullptr;
};

// True when OK closed the dialog: the arguments then hold the values entered (notes without leading
// and trailing blank lines; the credentials only when supportsAltCreds). Unchanged otherwise.
bool ShowComputerEditDialog(QString& name, QString& description, QString& notes, TUserConnectAs& connectAs,
                            QString& userName, QString& password, bool supportsAltCreds);
