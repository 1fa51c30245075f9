/*
 * Shows a small modal dialog with a prompt, a combo box and OK and Cancel buttons, and wraps it in
 * a single call. ExecuteSelectCategoryDialog fills in the names before the selection, because an
 * index is checked against the entries already in the box. The caller's index changes only on OK.
 */
#include "SendMessage.Presets.Dialogs.SelectCategory.h"

#include "LangChanger.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TDlgSelectCategory::TDlgSelectCategory(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("DlgSelectCategory"));
    setWindowTitle(TLangChanger::T(QStringLiteral("Select category")));
    lblPrompt = new QLabel(TLangChanger::T(QStringLiteral("Select category to save preset")), this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    cmbCategories = new QComboBox(this);
    cmbCategories->setObjectName(QStringLiteral("cmbCategories"));
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(TLangChanger::T(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    buttons->addButton(TLangChanger::T(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnCancel"));
    // The button box only emits signals; without these two connections neither button would close
    // the dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblPrompt);
    layout->addWidget(cmbCategories);
    layout->addWidget(buttons);
    setMinimumWidth(320);
}

void TDlgSelectCategory::SetPrompt(const QString& prompt)
{
    lblPrompt->setText(prompt);
}

void TDlgSelectCategory::SetNames(const QStringList& names)
{
    // addItems appends, so without the clear a second call would keep the old names.
    cmbCategories->clear();
    cmbCategories->addItems(names);
}

int TDlgSelectCategory::SelectedIndex() const
{
    // Gives -1 when the box has no entries.
    return cmbCategories->currentIndex();
}

void TDlgSelectCategory::SetSelectedIndex(int index)
{
    if (index >= 0 && index < cmbCategories->count())
        cmbCategories->setCurrentIndex(index);
}

bool ExecuteSelectCategoryDialog(const QString& caption, const QString& prompt, const QStringList& names, int& index)
{
    TDlgSelectCategory dialog;
    LocalizeForm(&dialog);
    // Set after LocalizeForm, so the caller's caption and prompt are the last texts applied.
    dialog.setWindowTitle(caption);
    dialog.SetPrompt(prompt);
    dialog.SetNames(names);
    // With three names an index of 5 or -1 becomes 0. With no names 0 is out of range too and is
    // ignored, so OK then stores -1.
    dialog.SetSelectedIndex(index >= 0 && index < names.size() ? index : 0);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    index = dialog.SelectedIndex();
    return true;
}
