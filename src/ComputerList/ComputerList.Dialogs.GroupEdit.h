// Creates or edits one group: its name, and optionally its credentials.
#pragma once

#include "ComputerList.Dialogs.ItemEdit.h"

class TdlgAddressGroupEdit : public TItemEditDialog
{
    Q_OBJECT

public:
    explicit TdlgAddressGroupEdit(QWidget* owner = nullptr);

    QLineEdit* NameEdit() const { return FNameEdit; }

protected:
    bool IsValidName(const QString& name) const override;

private:
    QLineEdit* FNameEdit = nullptr;
};

// True when OK closed the dialog: the arguments then hold the values entered (the credentials only
// when supportsAltCreds). Unchanged otherwise. isNew chooses the caption.
bool ShowGroupEditDialog(QString& name, TUserConnectAs& connectAs, QString& userName, QString& password, bool isNew,
                         bool supportsAltCreds);
