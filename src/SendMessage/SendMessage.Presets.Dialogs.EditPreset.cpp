/*
 * Asks the operator for the values of a preset, or for a category name, and hands them back only
 * when confirmed. The constructor builds the form and ties the OK button to the name and text
 * fields. The getters trim, and the OK check uses those same getters, so what is checked is what
 * the caller receives. ExecutePresetEditDialog copies the caller's values in, runs the dialog and
 * copies the results out.
 */
#include "SendMessage.Presets.Dialogs.EditPreset.h"

#include "Common.Prompts.h"
#include "LangChanger.h"
#include "SendMessage.UI.Utils.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

TDlgPresetEdit::TDlgPresetEdit(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("DlgPresetEdit"));
    setWindowTitle(TLangChanger::T(QStringLiteral("Create preset")));
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edTitle = new QLineEdit(this);
    edTitle->setObjectName(QStringLiteral("edTitle"));
    cmbMessageType = new QComboBox(this);
    cmbMessageType->setObjectName(QStringLiteral("cmbMessageType"));
    // The items have to be there before SetMessageType can select one.
    TMessageTypeUIHelper::FillMessageTypeComboBox(cmbMessageType);
    mMessage = new QPlainTextEdit(this);
    mMessage->setObjectName(QStringLiteral("mMessage"));
    auto* lblVariables =
        new QLabel(TLangChanger::T(QStringLiteral("Use variables %computer_name%, %user_name%, %time_now%")), this);
    lblVariables->setObjectName(QStringLiteral("lblVariables"));

    auto* buttons = new QDialogButtonBox(this);
    OKBtn = buttons->addButton(TLangChanger::T(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    QPushButton* cancel = buttons->addButton(TLangChanger::T(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    // Accepting is bound to the button's state as well as to the signal, so a preset with a blank
    // name or text cannot be confirmed.
    connect(buttons, &QDialogButtonBox::accepted, this,
            [this]
            {
                if (OKBtn->isEnabled())
                    accept();
            });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout(this);
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    form->addRow(TLangChanger::T(QStringLiteral("Preset name")), edName);
    form->addRow(TLangChanger::T(QStringLiteral("Title")), edTitle);
    form->addRow(TLangChanger::T(QStringLiteral("Message type")), cmbMessageType);
    form->addRow(TLangChanger::T(QStringLiteral("Message")), mMessage);
    form->addRow(lblVariables);
    form->addRow(buttons);
    resize(420, 380);

    // Connected here, the handlers also run when the setters fill the fields, so OK follows an
    // existing preset without a further call.
    connect(edName, &QLineEdit::textChanged, this, [this] { UpdateOK(); });
    connect(mMessage, &QPlainTextEdit::textChanged, this, [this] { UpdateOK(); });
    // Both fields are still empty and no change signal has come yet; this call gives OK its
    // disabled starting state.
    UpdateOK();
}

void TDlgPresetEdit::UpdateOK()
{
    // A name of three spaces trims to nothing and keeps OK disabled even with a text present. The
    // title may stay empty.
    OKBtn->setEnabled(!GetPresetName().isEmpty() && !GetPresetText().isEmpty());
}

QString TDlgPresetEdit::GetPresetName() const
{
    return edName->text().trimmed();
}

QString TDlgPresetEdit::GetPresetTitle() const
{
    return edTitle->text().trimmed();
}

QString TDlgPresetEdit::GetPresetText() const
{
    // Only the ends are trimmed; line breaks and blank lines between the first and last visible
    // characters remain.
    return mMessage->toPlainText().trimmed();
}

TMsgType TDlgPresetEdit::GetMessageType() const
{
    return TMessageTypeUIHelper::GetMessageTypeFromComboBox(cmbMessageType);
}

void TDlgPresetEdit::SetPresetName(const QString& value)
{
    edName->setText(value);
}

void TDlgPresetEdit::SetPresetTitle(const QString& value)
{
    edTitle->setText(value);
}

void TDlgPresetEdit::SetPresetText(const QString& value)
{
    mMessage->setPlainText(value);
}

void TDlgPresetEdit::SetMessageType(TMsgType value)
{
    TMessageTypeUIHelper::SetComboBoxFromMessageType(cmbMessageType, value);
}

bool ExecutePresetEditDialog(QString& name, QString& title, QString& text, TMsgType& messageType)
{
    TDlgPresetEdit dialog(QApplication::activeWindow());
    LocalizeForm(&dialog);
    // Replaces the caption set by the constructor. An empty incoming name is what marks a new
    // preset.
    dialog.setWindowTitle(name.isEmpty() ? TLangChanger::T(QStringLiteral("Create preset"))
                                         : TLangChanger::T(QStringLiteral("Edit preset")));
    dialog.SetPresetName(name);
    dialog.SetPresetTitle(title);
    dialog.SetPresetText(text);
    dialog.SetMessageType(messageType);
    // Leaving before the assignments keeps the caller's four values unchanged on Cancel.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    name = dialog.GetPresetName();
    title = dialog.GetPresetTitle();
    text = dialog.GetPresetText();
    messageType = dialog.GetMessageType();
    return true;
}

// The name works both ways: on entry it fills the input box and chooses the caption, on success it
// receives the new name.
bool PromptPresetCategoryName(QString& name)
{
    TPromptRequest request;
    request.Type = TPromptType::ptInput;
    request.Caption = name.isEmpty() ? TLangChanger::T(QStringLiteral("Add category"))
                                     : TLangChanger::T(QStringLiteral("Edit category"));
    request.Text = TLangChanger::T(QStringLiteral("Category name:"));
    request.Value = name;
    request.Buttons = pbOK | pbCancel;
    const TPromptResult result = TPromptService::Show(request);
    // A name of blanks only counts as a cancel: the result is false and the caller's name is not
    // touched.
    if (!result.Accepted() || result.Text.trimmed().isEmpty())
        return false;
    name = result.Text.trimmed();
    return true;
}
