/*
 * Keeps one flag per caption in step with the check marks of a list widget and hands the flags
 * back when the user accepts. A click reaches the flags through ItemChanged, while the three
 * buttons build a whole flag list and pass it through SetChecks. FUpdating marks check changes
 * made by the code itself, so that the signal they raise is not taken for a click. Row number,
 * caption index and flag index are the same number throughout.
 */
#include "WTSGraph.Dialogs.SelectGraphs.h"

#include "LangChanger.Core.h"

#include <QApplication>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

TdlgSelectGraphs::TdlgSelectGraphs(const QStringList& captions, const QList<bool>& visible, const QList<bool>& defaults,
                                   QWidget* owner)
    : QDialog(owner), FCaptions(captions), FVisible(visible), FDefaults(defaults)
{
    setObjectName(QStringLiteral("dlgSelectGraphs"));
    setWindowTitle(TLangChanger::T(QStringLiteral("Chart settings")));
    // Both flag lists are cut or padded with false to the caption count, so a row number is a
    // valid index into all three lists.
    FVisible.resize(FCaptions.size());
    FDefaults.resize(FCaptions.size());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(TLangChanger::T(QStringLiteral("Charts to show")), this));
    FTreeGraphs = new QListWidget(this);
    FTreeGraphs->setObjectName(QStringLiteral("TreeGraphs"));
    layout->addWidget(FTreeGraphs, 1);
    auto* row = new QHBoxLayout;
    FSelectAll = new QPushButton(TLangChanger::T(QStringLiteral("Select all")), this);
    FClear = new QPushButton(TLangChanger::T(QStringLiteral("Clear")), this);
    FDefaultsButton = new QPushButton(TLangChanger::T(QStringLiteral("Defaults")), this);
    row->addWidget(FSelectAll);
    row->addWidget(FClear);
    row->addWidget(FDefaultsButton);
    row->addStretch(1);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(TLangChanger::T(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    buttons->addButton(TLangChanger::T(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FSelectAll, &QPushButton::clicked, this, [this] { SelectAll(); });
    connect(FClear, &QPushButton::clicked, this, [this] { Clear(); });
    connect(FDefaultsButton, &QPushButton::clicked, this, [this] { RestoreDefaults(); });

    FUpdating = true;
    for (qsizetype i = 0; i < FCaptions.size(); ++i)
    {
        auto* item = new QListWidgetItem(FCaptions[i], FTreeGraphs);
        item->setData(Qt::UserRole, int(i));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(FVisible[i] ? Qt::Checked : Qt::Unchecked);
    }
    FUpdating = false;
    // Connected after the rows are filled, so building the list does not reach ItemChanged.
    connect(FTreeGraphs, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { ItemChanged(item); });
    UpdateButtons();
}

// Counts the stored flags, not the check marks: inside ItemChanged the result still includes the
// row just unchecked.
int TdlgSelectGraphs::CheckedCount() const
{
    return int(std::count(FVisible.begin(), FVisible.end(), true));
}

void TdlgSelectGraphs::ItemChanged(QListWidgetItem* item)
{
    if (FUpdating)
        return;
    const int index = item->data(Qt::UserRole).toInt();
    const bool checked = item->checkState() == Qt::Checked;
    // With flags {false, true, false}, unchecking row 1 still counts 1, so the mark is put back
    // and the flag stays true.
    if (!checked && FVisible[index] && CheckedCount() <= 1)
    {
        // The last checked chart stays.
        FUpdating = true;
        item->setCheckState(Qt::Checked);
        FUpdating = false;
        return;
    }
    FVisible[index] = checked;
    UpdateButtons();
}

// Needs a flag for each row, since checks is indexed without a test. The buttons are updated once,
// after the last row.
void TdlgSelectGraphs::SetChecks(const QList<bool>& checks)
{
    FUpdating = true;
    for (int i = 0; i < FTreeGraphs->count(); ++i)
    {
        FVisible[i] = checks[i];
        FTreeGraphs->item(i)->setCheckState(checks[i] ? Qt::Checked : Qt::Unchecked);
    }
    FUpdating = false;
    UpdateButtons();
}

void TdlgSelectGraphs::SelectAll()
{
    SetChecks(QList<bool>(FCaptions.size(), true));
}

void TdlgSelectGraphs::Clear()
{
    // Without this exit the write to checks[0] below would hit an empty list.
    if (FCaptions.isEmpty())
        return;
    QList<bool> checks(FCaptions.size(), false);
    const qsizetype first = FDefaults.indexOf(true);
    checks[first >= 0 ? first : 0] = true;
    SetChecks(checks);
}

void TdlgSelectGraphs::RestoreDefaults()
{
    SetChecks(FDefaults);
}

void TdlgSelectGraphs::UpdateButtons()
{
    FSelectAll->setEnabled(CheckedCount() < FCaptions.size());
    FClear->setEnabled(CheckedCount() > 1);
}

// The caller's flags are written on OK alone; cancelling leaves them as they were. A null owner is
// replaced by the active window.
bool ExecuteSelectGraphsDialog(const QStringList& captions, QList<bool>& visible, const QList<bool>& defaults,
                               QWidget* owner)
{
    TdlgSelectGraphs dialog(captions, visible, defaults, owner ? owner : QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    visible = dialog.Visible();
    return true;
}
