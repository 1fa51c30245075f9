/*
 * Shows the dialog in which the user adds or edits one tool, and hands the edited values back
 * through the caller's variables. ShowCommandEditDialog fills the controls with the setters, runs
 * the dialog and reads the getters only after it was accepted. Each combo box lists its choices in
 * ordinal order, so setters and getters convert between list index and enum value without a table.
 * The command type steers the rest: an internal type fixes the program name and hides the shell
 * operation, and the level decides which placeholders the hint names. The image name and an
 * operation the list cannot show are kept in fields beside the controls, so that an edit of
 * something else does not lose them.
 */
#include "CommandList.Dialogs.EditCommand.h"

#include "CommandList.Executor.h"
#include "CommandList.Model.h"
#include "Common.FileDlgUtils.h"
#include "Common.Format.h"
#include "Common.Prompts.h"
#include "Common.VirtualImageList.h"
#include "LangChanger.Core.h"
#include "LangChanger.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace EditCommandDetail
{
// The literal is read as Latin-1 and is itself the text handed to the translator, so a caption
// changed here needs its translation looked up under the new wording.
QString Caption(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

// Trimmed of blanks and control characters at both ends.
QString Trimmed(const QString& text)
{
    // Every code up to 32 counts as blank, so tabs and line breaks go too, while a no-break space
    // (160) stays. For two blanks, "a b" and a tab, first stops at 2 and last at 5, which leaves
    // the three characters "a b". A text of blanks only ends with first equal to last and gives an
    // empty string.
    qsizetype first = 0, last = text.size();
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

// Puts a caption above a field. The layout makes the field a child of the new box, whatever parent
// it was created with, so hiding or moving the box takes the field along.
QWidget* Labelled(QWidget* parent, const QString& caption, QWidget* field)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* label = new QLabel(caption, box);
    label->setBuddy(field);
    layout->addWidget(label);
    layout->addWidget(field);
    return box;
}

// An edit with a browse button at its right end.
QWidget* WithBrowse(QWidget* parent, QLineEdit* edit, QToolButton*& button)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(edit, 1);
    // Handed back through the reference, since the caller has to connect the click itself.
    button = new QToolButton(box);
    button->setText(QStringLiteral("..."));
    layout->addWidget(button);
    return box;
}

QString Wrapped(const QString& name)
{
    return u'%' + name + u'%';
}

// The placeholders a tool acting on rows of the level can fill: the computer's (those the hint always
// named) and the level placeholders such a row supplies, as the executor tells them missing or not.
QStringList PlaceholdersOfLevel(TCommandLevel level)
{
    // The executor is asked rather than a second list kept here: a probe tool uses every supported
    // placeholder, and the executor reports which of them a given row leaves missing. What is
    // missing for a bare computer row but no longer for a row of the level is what that level
    // adds.
    QStringList every;
    for (const QString& name : TParameterSubstitutor::GetSupportedPlaceholders())
        every << Wrapped(name);
    TCommand probe;
    probe.SetParameters(every.join(u' '));
    TCommandContext row = TCommandContext::Create(QStringLiteral("host"));
    const QStringList levelOnly = TParameterSubstitutor::MissingLevelPlaceholders(probe, row);
    if (level != TCommandLevel::lvComputer)
    {
        // Only the presence of a value matters to the probe, so any non-empty text will do. A
        // process row passes here as well, because it also carries the values of its session.
        row.SessionID = 1;
        row.SessionUser = row.SessionDomain = row.ClientName = row.ClientIP = QStringLiteral("x");
    }
    if (level == TCommandLevel::lvProcess)
    {
        row.ProcessID = 1;
        row.ProcessName = QStringLiteral("x");
    }
    const QStringList unfilled = TParameterSubstitutor::MissingLevelPlaceholders(probe, row);
    // These three are shown at every level without asking. For lvComputer the row was not filled
    // any further, so both reports agree and nothing is added to them.
    QStringList shown{Wrapped(QStringLiteral("computer_name")), Wrapped(QStringLiteral("computer_ip")),
                      Wrapped(QStringLiteral("path"))};
    for (const QString& placeholder : levelOnly)
        if (!unfilled.contains(placeholder))
            shown << placeholder;
    return shown;
}

// The placeholders of the text the executor does not know, as written in the text ("%Bogus%").
QStringList UnknownPlaceholders(const QString& text)
{
    // The names come back in the list argument without their percent signs, which are put back so
    // that the user sees them as typed.
    QStringList unknown;
    TParameterSubstitutor::ValidateTemplate(text, unknown);
    for (QString& name : unknown)
        name = Wrapped(name);
    return unknown;
}
} // namespace EditCommandDetail

using EditCommandDetail::Trimmed;

TDlgCommandEdit::TDlgCommandEdit(QWidget* owner, QObject* imageList) : QDialog(owner), FImageList(imageList)
{
    using namespace EditCommandDetail;
    setObjectName(QStringLiteral("DlgCommandEdit"));
    setWindowTitle(EditCommandDetail::Caption("Create tool"));
    resize(456, 533);
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    cbCommandType = new QComboBox(this);
    cbCommandType->setObjectName(QStringLiteral("cbCommandType"));
    // The order must follow the ordinals of TInternalCommandType, because GetCommandType turns the
    // list index straight into the type.
    cbCommandType->addItems({EditCommandDetail::Caption("Standard command"),
                             EditCommandDetail::Caption("Shut down command"),
                             EditCommandDetail::Caption("Send message command")});
    cbLevel = new QComboBox(this);
    cbLevel->setObjectName(QStringLiteral("cbLevel"));
    // The index of each row is the ordinal of its level. The bound is written out, so a further
    // level would not be offered until it is raised; the same holds for the two loops below.
    for (int i = 0; i < 3; ++i)
        cbLevel->addItem(CommandLevel::Caption(CommandLevel::FromOrdinal(i)));
    edFileName = new QLineEdit(this);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    cbShellOperation = new QComboBox(this);
    cbShellOperation->setObjectName(QStringLiteral("cbShellOperation"));
    for (int i = 0; i < 5; ++i)
        cbShellOperation->addItem(ShellOperation::Caption(ShellOperation::FromOrdinal(i)));
    edParameters = new QLineEdit(this);
    edParameters->setObjectName(QStringLiteral("edParameters"));
    edDirectory = new QLineEdit(this);
    edDirectory->setObjectName(QStringLiteral("edDirectory"));
    cbMultiTarget = new QComboBox(this);
    cbMultiTarget->setObjectName(QStringLiteral("cbMultiTarget"));
    for (int i = 0; i < 3; ++i)
        cbMultiTarget->addItem(CommandMultiTarget::Caption(CommandMultiTarget::FromOrdinal(i)));
    lvIcons = new QListWidget(this);
    lvIcons->setObjectName(QStringLiteral("lvIcons"));
    lvIcons->setViewMode(QListView::IconMode);
    lvIcons->setResizeMode(QListView::Adjust);
    lvIcons->setMovement(QListView::Static);
    lvIcons->setWordWrap(true);
    lvIcons->setIconSize(QSize(32, 32));
    lvIcons->setGridSize(QSize(96, 64));
    lvIcons->setSelectionMode(QAbstractItemView::SingleSelection);
    lvIcons->setFrameShape(QFrame::NoFrame);
    // The first row has no text and stands for "no icon": selecting it makes the image name empty.
    lvIcons->addItem(QString());
    // The text of a row is the image name itself, which is what the selection handler stores.
    // Without an image list of this type the cast gives null and only the empty row remains.
    if (const auto* images = qobject_cast<const TVirtualImageList*>(FImageList))
        for (int i = 0; i < images->Count(); ++i)
            if (!images->NameAt(i).endsWith(QStringLiteral("_Disabled")))
                lvIcons->addItem(new QListWidgetItem(images->Icon(i), images->NameAt(i)));
    lvIcons->setCurrentRow(0);
    FImageName.clear();
    OKBtn = new QPushButton(EditCommandDetail::Caption("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(EditCommandDetail::Caption("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(Labelled(this, EditCommandDetail::Caption("Tool name"), edName), 0, 0, 1, 2);
    layout->addWidget(Labelled(this, EditCommandDetail::Caption("Command type"), cbCommandType), 1, 0);
    layout->addWidget(Labelled(this, EditCommandDetail::Caption("Acts on"), cbLevel), 1, 1);
    layout->addWidget(
        Labelled(this, EditCommandDetail::Caption("Program name"), WithBrowse(this, edFileName, btnFileName)), 2, 0);
    auto* operationBox = Labelled(this, EditCommandDetail::Caption("Shell operation"), cbShellOperation);
    // Labelled returns only the box, so its one label is looked up here; UpdateCommandTypeControls
    // needs it to hide the caption together with the combo box.
    lblShellOperation = operationBox->findChild<QLabel*>();
    layout->addWidget(operationBox, 2, 1);
    layout->addWidget(Labelled(this, EditCommandDetail::Caption("Parameters (optional)"), edParameters), 3, 0, 1, 2);
    lblHintVariables = new QLabel(this);
    lblHintVariables->setObjectName(QStringLiteral("lblHintVariables"));
    lblHintVariables->setEnabled(false);
    lblHintVariables->setWordWrap(true);
    layout->addWidget(lblHintVariables, 4, 0, 1, 2);
    // A local is enough for this button: unlike btnFileName, it is not touched again once its
    // click is connected.
    QToolButton* btnDirectory = nullptr;
    layout->addWidget(Labelled(this, EditCommandDetail::Caption("Working directory (optional)"),
                               WithBrowse(this, edDirectory, btnDirectory)),
                      5, 0, 1, 2);
    layout->addWidget(Labelled(this, EditCommandDetail::Caption("When several rows are selected"), cbMultiTarget), 6, 0,
                      1, 2);
    layout->addWidget(Labelled(this, EditCommandDetail::Caption("Icon"), lvIcons), 7, 0, 1, 2);
    layout->setRowStretch(7, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons, 8, 0, 1, 2);

    // The handlers are connected only now because filling a combo box already changes its index
    // from -1 to 0. Connected earlier, they would run while the browse button, the operation label
    // and the hint did not exist yet.
    connect(cbCommandType, &QComboBox::currentIndexChanged, this, [this] { UpdateCommandTypeControls(); });
    connect(cbLevel, &QComboBox::currentIndexChanged, this, [this] { UpdateHint(); });
    // The activated signal comes only from a choice by the user, not from setCurrentIndex, so
    // SetOperation does not mark the operation as touched.
    connect(cbShellOperation, &QComboBox::activated, this, [this] { FOperationTouched = true; });
    connect(edName, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    connect(edFileName, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    connect(btnFileName, &QToolButton::clicked, this, [this] { BrowseProgram(); });
    connect(btnDirectory, &QToolButton::clicked, this, [this] { BrowseDirectory(); });
    connect(lvIcons, &QListWidget::itemSelectionChanged, this,
            [this]
            {
                // This runs for changes made by code too: clearing the selection empties
                // FImageName, which SelectIcon has to allow for.
                const QList<QListWidgetItem*> selected = lvIcons->selectedItems();
                FImageName = selected.isEmpty() ? QString() : selected.first()->text();
            });
    connect(OKBtn, &QPushButton::clicked, this, [this] { accept(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    // The first rows were chosen before the handlers were connected, so the dependent controls and
    // the hint are brought in line once by hand.
    UpdateCommandTypeControls();
    UpdateHint();
}

void TDlgCommandEdit::UpdateHint()
{
    const QStringList placeholders = EditCommandDetail::PlaceholdersOfLevel(GetLevel());
    // The warning in accept repeats this label's text, so it has to match the chosen level at all
    // times.
    lblHintVariables->setText(
        Format(EditCommandDetail::Caption("Use variables %s"), {placeholders.join(QStringLiteral(", "))}));
}

void TDlgCommandEdit::SetCommandName(const QString& name)
{
    edName->setText(name);
}

void TDlgCommandEdit::SetFileName(const QString& fileName)
{
    // The command type is not stored apart from the file name: an internal command is recognized
    // by the name alone.
    const TInternalCommandType type = InternalCommandType::FromFileName(fileName);
    if (InternalCommandType::IsInternal(type))
    {
        SetCommandType(type);
        edFileName->setText(InternalCommandType::ToFileName(type));
        return;
    }
    // The type goes first, because UpdateCommandTypeControls clears a field text that starts and
    // ends with a percent sign. Set the other way round, a program given as "%ComSpec%" would be
    // lost.
    SetCommandType(TInternalCommandType::ictNone);
    edFileName->setText(fileName);
}

void TDlgCommandEdit::SetParameters(const QString& parameters)
{
    edParameters->setText(parameters);
}

void TDlgCommandEdit::SetDirectory(const QString& directory)
{
    edDirectory->setText(directory);
}

void TDlgCommandEdit::SetImageName(const QString& imageName)
{
    FImageName = imageName;
    SelectIcon(imageName);
}

void TDlgCommandEdit::SetOperation(const QString& operation)
{
    cbShellOperation->setCurrentIndex(int(ShellOperation::FromText(operation)));
    const bool known =
        ShellOperation::ToVerb(ShellOperation::FromText(operation)).compare(Trimmed(operation), Qt::CaseInsensitive) ==
        0;
    // FromText finds some list entry for any text, so the verb of that entry is compared with the
    // text to see whether the list really shows it. If not, the text is kept as it was given, for
    // GetOperation to return. A text that differs from its verb only in case or outer blanks
    // counts as known and comes back in the verb's spelling.
    FStoredOperation = known || Trimmed(operation).isEmpty() ? QString() : operation;
    FOperationTouched = false;
}

void TDlgCommandEdit::SetLevel(TCommandLevel level)
{
    cbLevel->setCurrentIndex(int(level));
}

void TDlgCommandEdit::SetMultiTarget(TCommandMultiTarget multiTarget)
{
    cbMultiTarget->setCurrentIndex(int(multiTarget));
}

QString TDlgCommandEdit::GetName() const
{
    return Trimmed(edName->text());
}

QString TDlgCommandEdit::GetFileName() const
{
    // For an internal type the name comes from the type, not from the disabled field.
    const TInternalCommandType type = GetCommandType();
    if (InternalCommandType::IsInternal(type))
        return InternalCommandType::ToFileName(type);
    return Trimmed(edFileName->text());
}

QString TDlgCommandEdit::GetParameters() const
{
    return Trimmed(edParameters->text());
}

QString TDlgCommandEdit::GetDirectory() const
{
    return Trimmed(edDirectory->text());
}

QString TDlgCommandEdit::GetOperation() const
{
    // An internal command has no shell operation, so a stored one is dropped here even if the user
    // never touched the list.
    if (InternalCommandType::IsInternal(GetCommandType()))
        return {};
    // A stored operation the list cannot show (a show mode) stays unless the user chose a verb.
    if (!FStoredOperation.isEmpty() && !FOperationTouched)
        return FStoredOperation;
    return ShellOperation::ToVerb(ShellOperation::FromOrdinal(cbShellOperation->currentIndex()));
}

TCommandLevel TDlgCommandEdit::GetLevel() const
{
    return CommandLevel::FromOrdinal(cbLevel->currentIndex());
}

TCommandMultiTarget TDlgCommandEdit::GetMultiTarget() const
{
    return CommandMultiTarget::FromOrdinal(cbMultiTarget->currentIndex());
}

TInternalCommandType TDlgCommandEdit::GetCommandType() const
{
    return InternalCommandType::FromOrdinal(cbCommandType->currentIndex());
}

void TDlgCommandEdit::SetCommandType(TInternalCommandType type)
{
    cbCommandType->setCurrentIndex(int(type));
    // Setting the index the box already has raises no signal, so the controls are updated
    // explicitly. After a real change this is a second run with the same result.
    UpdateCommandTypeControls();
}

void TDlgCommandEdit::UpdateCommandTypeControls()
{
    const TInternalCommandType type = GetCommandType();
    const bool standard = !InternalCommandType::IsInternal(type);
    edFileName->setEnabled(standard);
    btnFileName->setVisible(standard);
    lblShellOperation->setVisible(standard);
    cbShellOperation->setVisible(standard);
    if (standard)
    {
        // A text enclosed in percent signs is taken for the name an internal type left behind and
        // must not pass for a program. "%windir%\notepad.exe" stays, as it does not end with the
        // sign; a lone "%" is cleared.
        const QString text = edFileName->text();
        if (text.size() >= 1 && text.startsWith(u'%') && text.endsWith(u'%'))
            edFileName->clear();
    }
    else
        edFileName->setText(InternalCommandType::ToFileName(type));
    // The type is part of the condition for OK, and the edit's own signal comes only if its text
    // changed.
    UpdateOk();
}

// Holds the same two conditions that accept checks with a message each; a change to one belongs in
// the other as well. Names are compared after trimming, so blanks alone do not count.
bool TDlgCommandEdit::CanAccept() const
{
    if (GetName().isEmpty())
        return false;
    return InternalCommandType::IsInternal(GetCommandType()) || !Trimmed(edFileName->text()).isEmpty();
}

void TDlgCommandEdit::UpdateOk()
{
    if (OKBtn)
        OKBtn->setEnabled(CanAccept());
}

// Each early return leaves the dialog open with the focus on the field to correct; only the call
// of the base method at the end closes it.
void TDlgCommandEdit::accept()
{
    if (GetName().isEmpty())
    {
        ShowMessagePrompt(TMessageKind::mkError, QString(), EditCommandDetail::Caption("Tool name is required."));
        edName->setFocus();
        return;
    }
    if (!InternalCommandType::IsInternal(GetCommandType()) && Trimmed(edFileName->text()).isEmpty())
    {
        ShowMessagePrompt(TMessageKind::mkError, QString(),
                          EditCommandDetail::Caption("Program name is required for standard commands."));
        edFileName->setFocus();
        return;
    }
    // A name the executor does not know is left as written when the tool runs (an environment variable
    // of the program's path, say): most often a typo, so the user confirms it before it is stored.
    QStringList unknown;
    QLineEdit* firstUnknown = nullptr;
    for (QLineEdit* edit : {edFileName, edParameters, edDirectory})
    {
        // The program name of an internal type was not typed by the user, so it is not checked.
        if (edit == edFileName && InternalCommandType::IsInternal(GetCommandType()))
            continue;
        // Repeats are dropped regardless of case, across all the fields. If the executor knows
        // neither name, parameters "%Foo% %foo%" and directory "%Bar%" are reported as "%Foo%,
        // %Bar%", and the focus goes to the parameters, the first field with a finding.
        for (const QString& placeholder : EditCommandDetail::UnknownPlaceholders(edit->text()))
            if (!unknown.contains(placeholder, Qt::CaseInsensitive))
            {
                unknown << placeholder;
                if (!firstUnknown)
                    firstUnknown = edit;
            }
    }
    if (firstUnknown)
    {
        const QString text =
            Format(EditCommandDetail::Caption("Unknown placeholder: %s"), {unknown.join(QStringLiteral(", "))}) +
            QStringLiteral("\n\n") + lblHintVariables->text() + QStringLiteral("\n\n") +
            EditCommandDetail::Caption("An unknown placeholder is passed on as written. Save the tool anyway?");
        // No is the preset answer, and anything but Yes returns to the dialog.
        if (ShowMessagePrompt(TMessageKind::mkWarning, QString(), text, pbYes | pbNo, mrNo) != mrYes)
        {
            firstUnknown->setFocus();
            return;
        }
    }
    QDialog::accept();
}

void TDlgCommandEdit::SelectIcon(const QString& name)
{
    // This makes the selection handler empty FImageName; a match below sets it again through the
    // same handler.
    lvIcons->clearSelection();
    for (int i = 0; i < lvIcons->count(); ++i)
        if (lvIcons->item(i)->text() == name)
        {
            lvIcons->setCurrentRow(i);
            // FImageName follows the selection, not the current row, so the row is selected
            // explicitly as well.
            lvIcons->item(i)->setSelected(true);
            CenterSelectedIcon();
            return;
        }
    // No icon has this name, for instance because the image list lacks it. The name is put back
    // after the clearing above, so the tool keeps it until the user selects another icon.
    FImageName = name;
}

void TDlgCommandEdit::CenterSelectedIcon()
{
    const QList<QListWidgetItem*> selected = lvIcons->selectedItems();
    if (!selected.isEmpty())
        lvIcons->scrollToItem(selected.first(), QAbstractItemView::PositionAtCenter);
}

void TDlgCommandEdit::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The list gets its final size only when the dialog is shown, so the scrolling SelectIcon did
    // before that is repeated here.
    CenterSelectedIcon();
}

void TDlgCommandEdit::BrowseProgram()
{
    TFileDialog dialog;
    dialog.Kind = TFileDialogKind::fdkOpen;
    dialog.Title = EditCommandDetail::Caption("Select program");
    dialog.Filter = EditCommandDetail::Caption("All files (*.*)|*.*");
    const QString current = edFileName->text();
    // Either kind of slash may separate folders, and the last one of both counts. In
    // "C:\Tools\a.exe" it is at index 8, so the dialog opens in "C:\Tools"; a bare program name
    // gives -1 and no initial folder.
    const qsizetype cut = std::max(current.lastIndexOf(u'/'), current.lastIndexOf(u'\\'));
    dialog.InitialDir = cut < 0 ? QString() : current.left(cut);
    if (!ExecuteFileDialog(dialog))
        return;
    edFileName->setText(QDir::toNativeSeparators(dialog.FileName));
    edFileName->setFocus();
}

void TDlgCommandEdit::BrowseDirectory()
{
    // The variable is both the starting folder and the result. A text that names no existing
    // folder, such as one with a placeholder in it, is not offered as a start.
    QString folder = QFileInfo(edDirectory->text()).isDir() ? edDirectory->text() : QString();
    if (!SelectFolder(EditCommandDetail::Caption("Select working directory"), folder))
        return;
    edDirectory->setText(folder);
    edDirectory->setFocus();
}

// All the references are both input and output. They are written only after the dialog was
// accepted, so on false the caller's values are unchanged.
bool ShowCommandEditDialog(QString& name, QString& operation, QString& fileName, QString& parameters,
                           QString& directory, QString& imageName, TCommandLevel& level,
                           TCommandMultiTarget& multiTarget, QObject* imageList)
{
    TDlgCommandEdit dialog(QApplication::activeWindow(), imageList);
    LocalizeForm(&dialog);
    // An empty name means a new tool; here this decides only the title.
    dialog.setWindowTitle(name.isEmpty() ? EditCommandDetail::Caption("Add tool")
                                         : EditCommandDetail::Caption("Edit tool"));
    dialog.SetCommandName(name);
    dialog.SetFileName(fileName);
    dialog.SetParameters(parameters);
    dialog.SetDirectory(directory);
    dialog.SetImageName(imageName);
    dialog.SetOperation(operation);
    dialog.SetLevel(level);
    dialog.SetMultiTarget(multiTarget);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The text getters trim, so the caller receives the name, program, parameters and directory
    // without outer blanks even if the user changed nothing.
    name = dialog.GetName();
    fileName = dialog.GetFileName();
    parameters = dialog.GetParameters();
    directory = dialog.GetDirectory();
    imageName = dialog.GetImageName();
    operation = dialog.GetOperation();
    level = dialog.GetLevel();
    multiTarget = dialog.GetMultiTarget();
    return true;
}
