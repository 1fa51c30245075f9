/*
 * Runs the modal dialog that asks for a group's name, on top of TItemEditDialog, which supplies
 * the Credentials page, the button row and the checks behind OK. ShowGroupEditDialog loads the
 * caller's values, waits in exec() and writes them back after OK.
 */
#include "ComputerList.Dialogs.GroupEdit.h"

#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QStyle>

#include "ComputerList.Model.h"
#include "LangChanger.h"

TdlgAddressGroupEdit::TdlgAddressGroupEdit(QWidget* owner)
    : TItemEditDialog(owner, QStringLiteral("dlgAddressGroupEdit"))
{
    FNameEdit = new QLineEdit(GeneralPage());
    FNameEdit->setObjectName(QStringLiteral("edName"));
    FNameEdit->addAction(style()->standardIcon(QStyle::SP_DirIcon), QLineEdit::LeadingPosition);
    auto* general = new QFormLayout(GeneralPage());
    general->setRowWrapPolicy(QFormLayout::WrapAllRows);
    general->addRow(TLangChanger::T(QStringLiteral("Group name")), FNameEdit);
    // From here on the base watches this edit: while it is empty, OK stays disabled.
    SetNameEdit(FNameEdit);
}

bool TdlgAddressGroupEdit::IsValidName(const QString& name) const
{
    return TComputerList::IsValidGroupName(name);
}

bool ShowGroupEditDialog(QString& name, TUserConnectAs& connectAs, QString& userName, QString& password, bool isNew,
                         bool supportsAltCreds)
{
    TdlgAddressGroupEdit dialog(QApplication::activeWindow());
    LocalizeForm(&dialog);
    dialog.setWindowTitle(isNew ? TLangChanger::T(QStringLiteral("Create new group"))
                                : TLangChanger::T(QStringLiteral("Edit group")));
    // Set for a new group too, so a caller can pass in a suggested name.
    dialog.NameEdit()->setText(name);
    dialog.SetCredentialsVisible(supportsAltCreds);
    if (supportsAltCreds)
        dialog.SetCredentials(connectAs, userName, password);
    dialog.ShowGeneralPage();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    name = dialog.NameEdit()->text();
    // Skipped for hidden credentials, so the caller's values are not replaced by the base's
    // initial Inherited mode.
    if (supportsAltCreds)
        dialog.GetCredentials(connectAs, userName, password);
    return true;
}

#include "moc_ComputerList.Dialogs.GroupEdit.cpp"
