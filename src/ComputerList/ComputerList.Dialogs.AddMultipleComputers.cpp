/*
 * Runs a modal dialog that turns a typed name pattern into a list of computer names, with an
 * optional group name. Each edit of either field rebuilds everything from scratch: stored results
 * are cleared, the group is checked, the pattern is expanded, the names are checked, and the
 * preview tree and count label are filled. The outcome is kept in the name list, group name and
 * error text, and the OK state follows from it. On accept, the free function at the end copies the
 * names and group out before the dialog is destroyed.
 */
#include "ComputerList.Dialogs.AddMultipleComputers.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Common.DpiUtils.h"
#include "Common.Format.h"
#include "Common.Prompts.h"
#include "Common.StrUtils.h"
#include "ComputerList.Model.h"
#include "ComputerList.TreeView.h"
#include "LangChanger.h"

namespace ComputerListAddMultiple
{
QString T(const char* text)
{
    return TLangChanger::T(QString::fromUtf8(text));
}

// toString() makes the copy within the same expression, while the temporary string returned by
// text() is still alive.
QString Trimmed(const QLineEdit* edit)
{
    return TrimBlanks(edit->text()).toString();
}
} // namespace ComputerListAddMultiple

TdlgAddMultipleComputers::TdlgAddMultipleComputers(QWidget* owner, const TNamedImageList* imageList)
    : QDialog(owner), FImageList(imageList)
{
    using ComputerListAddMultiple::T;
    setObjectName(QStringLiteral("dlgAddMultipleComputers"));
    setWindowTitle(T("Add multiple computers..."));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    FPattern = new QLineEdit(this);
    FPattern->setObjectName(QStringLiteral("edPattern"));
    FPattern->setPlaceholderText(T("Pattern example: server[01-10], {a,b,c}, [A-C][1-3]"));
    auto* help = FPattern->addAction(style()->standardIcon(QStyle::SP_MessageBoxQuestion), QLineEdit::TrailingPosition);
    help->setObjectName(QStringLiteral("actPatternHelp"));
    help->setToolTip(T("Pattern help") + u'\n' + T("Supported: {a,b,c}, [1-10], [01-10], [1-10:2], [A-Z]") + u'\n' +
                     T("Click to see examples."));
    connect(help, &QAction::triggered, this, [this] { edPatternRightButtonClick(); });

    FPreviewCount = new QLabel(this);
    FPreviewCount->setObjectName(QStringLiteral("lblPreviewCount"));
    FPreview = new QTreeWidget(this);
    FPreview->setObjectName(QStringLiteral("vstPreview"));
    FPreview->setHeaderHidden(true);
    FPreview->setColumnCount(1);
    // Lets the view measure one row instead of up to 1000; this holds because the rows are
    // single-line text.
    FPreview->setUniformRowHeights(true);
    FGroupEdit = new QLineEdit(this);
    FGroupEdit->setObjectName(QStringLiteral("edGroupName"));
    // The group field shares the pattern's handler because an invalid group name also blocks OK
    // and the preview root depends on it.
    for (QLineEdit* edit : {FPattern, FGroupEdit})
        connect(edit, &QLineEdit::textChanged, this, [this] { edPatternChange(); });

    FActAdd = new QAction(T("OK"), this);
    FActAdd->setObjectName(QStringLiteral("actAdd"));
    connect(FActAdd, &QAction::triggered, this, [this] { actAddExecute(); });
    FOK = new QPushButton(T("OK"), this);
    FOK->setObjectName(QStringLiteral("OKBtn"));
    FOK->setDefault(true);
    // The click goes through the action, and trigger() does nothing on a disabled action, so both
    // routes obey the same enabled state.
    connect(FOK, &QPushButton::clicked, FActAdd, &QAction::trigger);
    auto* cancel = new QPushButton(T("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    // Keeps Cancel from becoming the default button when it takes focus.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(T("Computer name pattern"), this));
    layout->addWidget(FPattern);
    layout->addWidget(FPreviewCount);
    layout->addWidget(new QLabel(T("Preview"), this));
    layout->addWidget(FPreview, 1);
    layout->addWidget(new QLabel(T("Group name (optional)"), this));
    layout->addWidget(FGroupEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FOK);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    setFixedSize(ScaleFromDesign(420, logicalDpiX()), ScaleFromDesign(460, logicalDpiY()));

    FGroupEdit->setFocus();
    // No text has changed yet, so the first prompt and the disabled OK state come from this call.
    // It must stay last, since the handler uses the labels, tree, action and button created above.
    edPatternChange();
}

TPatternExpansionResult TdlgAddMultipleComputers::ExpandPattern(const QString& pattern)
{
    return ExpandNamePatternText(pattern);
}

// Without an image list the nodes get an empty icon, so a null list is allowed.
QIcon TdlgAddMultipleComputers::ImageOf(const QString& name) const
{
    return FImageList ? FImageList->Icon(name) : QIcon();
}

// Shows FLastError in the count label; callers set that text first.
void TdlgAddMultipleComputers::ShowError()
{
    FPreviewCount->setText(Format(QStringLiteral("%s: %s"), {ComputerListAddMultiple::T("Error"), FLastError}));
}

void TdlgAddMultipleComputers::edPatternChange()
{
    using ComputerListAddMultiple::T;
    const QString pattern = ComputerListAddMultiple::Trimmed(FPattern);
    // Old results go first, so an early return below leaves no names from the previous text for OK
    // to accept.
    FLastExpandedNames.clear();
    FGroupName.clear();
    FLastError.clear();
    FPreview->setUpdatesEnabled(false);
    // Runs on every return path, so painting is always switched back on and OK is updated only
    // after FLastExpandedNames has its final value.
    auto end = qScopeGuard(
        [this]
        {
            FPreview->setUpdatesEnabled(true);
            actAddUpdate();
        });
    FPreview->clear();

    QTreeWidgetItem* parent = FPreview->invisibleRootItem();
    const QString group = ComputerListAddMultiple::Trimmed(FGroupEdit);
    if (!group.isEmpty())
    {
        // A bad group name stops here, before the pattern is expanded; the name list stays empty
        // and OK stays disabled.
        if (!TComputerList::IsValidGroupName(group))
        {
            FLastError = Format(T("Invalid group name: \"%s\""), {group});
            ShowError();
            return;
        }
        FGroupName = group;
        // Created before the pattern is looked at, so the group node shows even while the pattern
        // is empty.
        parent = new QTreeWidgetItem(FPreview, QStringList{FGroupName});
    }
    // An empty pattern is a prompt rather than an error: FLastError stays empty.
    if (pattern.isEmpty())
    {
        FPreviewCount->setText(T("Enter a pattern above"));
        return;
    }
    const TPatternExpansionResult result = ExpandPattern(pattern);
    if (!result.Success)
    {
        FLastError = result.ErrorMessage;
        ShowError();
        return;
    }
    FLastExpandedNames = result.Names;
    // One invalid name rejects the whole list. The message is built before the list is cleared,
    // because name refers to an element of that list.
    for (const QString& name : std::as_const(FLastExpandedNames))
        if (!TComputerList::IsValidComputerName(name))
        {
            FLastError = Format(T("Invalid computer name: \"%s\""), {name});
            ShowError();
            FLastExpandedNames.clear();
            return;
        }
    const int count = int(FLastExpandedNames.size());
    QList<QTreeWidgetItem*> nodes;
    // Only the preview is capped. With 1500 names, 1000 nodes are built, but all 1500 stay in
    // FLastExpandedNames and are returned on OK.
    for (int i = 0; i < std::min(count, MaxPreviewNames); ++i)
    {
        auto* node = new QTreeWidgetItem(QStringList{FLastExpandedNames[i]});
        node->setIcon(0, ImageOf(QStringLiteral("computer")));
        nodes.append(node);
    }
    // The nodes are built without a parent and inserted in one call, which spares the tree an
    // insertion per name; the parent then owns them.
    parent->addChildren(nodes);
    FPreview->expandAll();
    // Read after expandAll(), so the icon matches the state shown. The invisible root stands for
    // "no group" and gets no icon.
    if (parent != FPreview->invisibleRootItem())
        parent->setIcon(0, ImageOf(parent->isExpanded() ? QStringLiteral("opened-folder") : QStringLiteral("folder")));
    // The limit is tested first, so a count that also exceeds the preview cap reports the limit
    // instead of the cut-off preview.
    if (count >= MaxPatternNames)
        FPreviewCount->setText(Format(T("%d computers (limit reached)"), {count}));
    else if (count > MaxPreviewNames)
        FPreviewCount->setText(
            Format(T("%d computer(s) will be added (showing first %d)"), {count, int(MaxPreviewNames)}));
    else
        FPreviewCount->setText(Format(T("%d computer(s) will be added"), {count}));
}

void TdlgAddMultipleComputers::edPatternRightButtonClick()
{
    using ComputerListAddMultiple::T;
    const QString bullet = QStringLiteral(" \u2022 ");
    const QStringList lines = {
        T("SUPPORTED PATTERNS:"),
        bullet + T("Comma list: {a,b,c} iterates over comma-delimited values"),
        bullet + T("Numeric range: [1-10]. Leading zeros set min width: [01-10]"),
        bullet + T("Range with step: [1-10:2] produces 1, 3, 5, 7, 9"),
        bullet + T("Alpha range: [a-z]. Uppercase: [A-Z]. Multi-char: [aa-zz]"),
        QString(),
        T("EXAMPLES:"),
        bullet + T("Comma list:") + QStringLiteral(" server1{a,b,c} -> server1a, server1b, server1c"),
        bullet + T("Numeric range:") + QStringLiteral(" server[001-15] -> server001, ..., server015"),
        bullet + T("IP addresses:") + QStringLiteral(" 192.168.1.[1-254] -> 192.168.1.1, ..., 192.168.1.254"),
        bullet + T("Range with step:") + QStringLiteral(" 192.168.[0-255:10].1 -> 192.168.0.1, 192.168.10.1, ..."),
        bullet + T("Combined patterns:") + QStringLiteral(" {dca,dcb}rack[1-3] -> dcarack1, ..., dcbrack3"),
        bullet + T("Alpha range:") + QStringLiteral(" rack[A-C][1-2] -> rackA1, rackA2, ..., rackC2"),
        QString(),
        T("NOTES: Ranges are inclusive, no spaces allowed."),
    };
    ShowMessagePrompt(TMessageKind::mkInformation, QString(), lines.join(u'\n'), pbOK);
}

// Pattern text alone is not enough: after an invalid group, a failed expansion or an invalid name
// the list is empty, and OK stays disabled.
void TdlgAddMultipleComputers::actAddUpdate()
{
    const bool enabled = !ComputerListAddMultiple::Trimmed(FPattern).isEmpty() && !FLastExpandedNames.isEmpty();
    FActAdd->setEnabled(enabled);
    FOK->setEnabled(enabled);
}

void TdlgAddMultipleComputers::actAddExecute()
{
    if (!FLastExpandedNames.isEmpty())
    {
        // Stored before accept(), since the caller reads GroupName() once exec() returns.
        FGroupName = ComputerListAddMultiple::Trimmed(FGroupEdit);
        accept();
        return;
    }
    ShowMessagePrompt(TMessageKind::mkError, QString(),
                      FLastError.isEmpty()
                          ? ComputerListAddMultiple::T("The pattern does not generate any computer names.")
                          : FLastError,
                      pbOK);
    FPattern->setFocus();
}

bool ShowAddMultipleComputers(QString& groupName, QStringList& names, const TNamedImageList* imageList)
{
    // Cleared up front, so a cancelled dialog leaves both outputs empty rather than holding the
    // caller's old values.
    groupName.clear();
    names.clear();
    TdlgAddMultipleComputers dialog(QApplication::activeWindow(), imageList);
    LocalizeForm(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    groupName = dialog.GroupName();
    names = dialog.ExpandedNames();
    return !names.isEmpty();
}

#include "moc_ComputerList.Dialogs.AddMultipleComputers.cpp"
