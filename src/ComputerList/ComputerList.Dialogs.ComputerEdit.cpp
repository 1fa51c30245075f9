/*
 * Builds the dialog for one computer on top of TItemEditDialog and runs it modally. The
 * constructor fills the base's General page, appends a Notes tab and hands the name edit to the
 * base, which from then on drives the OK button. ShowComputerEditDialog copies the caller's values
 * in, blocks in exec() and copies them back after OK.
 */
#include "ComputerList.Dialogs.ComputerEdit.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Common.StrUtils.h"
#include "ComputerList.Model.h"
#include "LangChanger.h"

TdlgAddressComputerAndDescriptionEdit::TdlgAddressComputerAndDescriptionEdit(QWidget* owner)
    : TItemEditDialog(owner, QStringLiteral("dlgAddressComputerAndDescriptionEdit"))
{
    FNameEdit = new QLineEdit(GeneralPage());
    FNameEdit->setObjectName(QStringLiteral("edComputerName"));
    FNameEdit->addAction(style()->standardIcon(QStyle::SP_ComputerIcon), QLineEdit::LeadingPosition);
    FDescription = new QLineEdit(GeneralPage());
    FDescription->setObjectName(QStringLiteral("edDescription"));
    auto* general = new QFormLayout(GeneralPage());
    general->setRowWrapPolicy(QFormLayout::WrapAllRows);
    general->addRow(TLangChanger::T(QStringLiteral("Computer name or IP address")), FNameEdit);
    general->addRow(TLangChanger::T(QStringLiteral("Description")), FDescription);

    auto* notesPage = new QWidget(Pages());
    notesPage->setObjectName(QStringLiteral("tsNotes"));
    auto* label = new QLabel(TLangChanger::T(QStringLiteral("Notes")), notesPage);
    FNotesMemo = new QPlainTextEdit(notesPage);
    FNotesMemo->setObjectName(QStringLiteral("mmNotes"));
    FNotesMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* notes = new QVBoxLayout(notesPage);
    notes->setContentsMargins(16, 8, 16, 13);
    notes->addWidget(label);
    notes->addWidget(FNotesMemo, 1);
    Pages()->addTab(notesPage, TLangChanger::T(QStringLiteral("Notes")));

    // The base keeps its own FNameEdit pointer, separate from the one in this class; without this
    // call it stays null, yet actAddExecute reads the name through it.
    SetNameEdit(FNameEdit);
}

// actAddExecute asks this once OK is pressed; false keeps the dialog open with an error message.
bool TdlgAddressComputerAndDescriptionEdit::IsValidName(const QString& name) const
{
    return TComputerList::IsValidComputerName(name);
}

bool ShowComputerEditDialog(QString& name, QString& description, QString& notes, TUserConnectAs& connectAs,
                            QString& userName, QString& password, bool supportsAltCreds)
{
    TdlgAddressComputerAndDescriptionEdit dialog(QApplication::activeWindow());
    LocalizeForm(&dialog);
    // An empty name means adding: the name and description edits then stay blank, whatever
    // description came in, while the notes are loaded in both cases.
    if (!name.isEmpty())
    {
        dialog.NameEdit()->setText(name);
        dialog.DescriptionEdit()->setText(description);
        dialog.setWindowTitle(TLangChanger::T(QStringLiteral("Edit computer")));
    }
    else
        dialog.setWindowTitle(TLangChanger::T(QStringLiteral("Add computer")));
    dialog.NotesMemo()->setPlainText(notes);
    dialog.SetCredentialsVisible(supportsAltCreds);
    if (supportsAltCreds)
        dialog.SetCredentials(connectAs, userName, password);
    dialog.ShowGeneralPage();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    name = dialog.NameEdit()->text();
    description = dialog.DescriptionEdit()->text();
    notes = TrimBlanks(dialog.NotesMemo()->toPlainText()).toString();
    // Without this check the caller's credentials would be overwritten by the Inherited mode and
    // the empty strings that SetNameEdit put in.
    if (supportsAltCreds)
        dialog.GetCredentials(connectAs, userName, password);
    return true;
}

#include "moc_ComputerList.Dialogs.ComputerEdit.cpp"
