/*
 * Lets the user build a filter query as a stack of condition rows in a dialog, either for direct
 * use or as a named preset. A row holds the editors of one condition and reports edits and removal
 * through the OnChanged and OnRemove callbacks, which the dialog sets when it adds the row. The
 * dialog answers by laying out the rows and deciding again which buttons are enabled. SetQuery
 * turns a query into rows, and GetQuery reads the rows back, leaving out empty conditions. The two
 * functions at the end run the dialog modally and change the caller's variables only when it is
 * accepted.
 */
#include "Filter.UI.Builder.h"

#include "Common.DpiUtils.h"
#include "Common.Exception.h"
#include "Common.Format.h"
#include "Common.Prompts.h"
#include "Filter.Presets.Manager.h"
#include "Filter.UI.Helpers.h"
#include "LangChanger.Core.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace FilterUIBuilder
{
// Translates an English text, which is itself the lookup key.
QString T(const char* text)
{
    return TLangChanger::T(QString::fromUtf8(text));
}

// Converts a design size to the current scale; the layout arithmetic below mixes such results with
// real widget sizes.
int S(int designPixels)
{
    return ScaleFromDesign(designPixels);
}

QString OperatorWord(TFilterLogicalOperator op)
{
    return op == TFilterLogicalOperator::flOr ? T("OR") : T("AND");
}
} // namespace FilterUIBuilder

// --- One condition row ---

TModernConditionRow::TModernConditionRow(QWidget* owner, int index, IFilterFieldsProviderPtr fields)
    : QWidget(owner), FIndex(index), FFieldsProvider(std::move(fields))
{
    using FilterUIBuilder::S;
    using FilterUIBuilder::T;
    setObjectName(QStringLiteral("ConditionRow"));
    setFixedHeight(S(48));
    setAttribute(Qt::WA_Hover, true);
    const int editorHeight = S(24);
    // Centres the editors in the row: unscaled, (48 - 24) / 2 = 12.
    const int top = (S(48) - editorHeight) / 2;

    FLogicalLabel = new QLabel(T("AND"), this);
    FLogicalLabel->setObjectName(QStringLiteral("lblLogical"));
    FLogicalLabel->setGeometry(S(16), top, S(35), editorHeight);
    // The word joins a row to the one above it, so the first row shows none.
    FLogicalLabel->setVisible(index > 0);
    FFieldCombo = new QComboBox(this);
    FFieldCombo->setObjectName(QStringLiteral("cmbField"));
    FFieldCombo->setGeometry(S(50), top, S(140), editorHeight);
    FOperatorCombo = new QComboBox(this);
    FOperatorCombo->setObjectName(QStringLiteral("cmbOperator"));
    // QRect::right() is the last pixel inside, hence the + 1. Unscaled, the field combo covers 50
    // to 189 and the operator combo starts at 189 + 1 + 10 = 200.
    FOperatorCombo->setGeometry(FFieldCombo->geometry().right() + 1 + S(10), top, S(100), editorHeight);
    FValueEdit = new QLineEdit(this);
    FValueEdit->setObjectName(QStringLiteral("edValue"));
    FValueEdit->setGeometry(FOperatorCombo->geometry().right() + 1 + S(10), top, S(100), editorHeight);
    FAndLabel = new QLabel(T("and"), this);
    FAndLabel->setObjectName(QStringLiteral("lblAnd"));
    // Takes its width from the translated word; UpdateValueControls subtracts that width when it
    // shares out the room for a range.
    FAndLabel->adjustSize();
    FAndLabel->hide();
    FMaxValueEdit = new QLineEdit(this);
    FMaxValueEdit->setObjectName(QStringLiteral("edValueMax"));
    FMaxValueEdit->resize(S(100), editorHeight);
    FMaxValueEdit->hide();
    FUnitLabel = new QLabel(this);
    FUnitLabel->setObjectName(QStringLiteral("lblUnit"));
    FUnitLabel->resize(S(30), editorHeight);
    FUnitCombo = new QComboBox(this);
    FUnitCombo->setObjectName(QStringLiteral("cmbUnit"));
    FUnitCombo->resize(S(70), editorHeight);
    FUnitCombo->hide();
    FBooleanCombo = new QComboBox(this);
    FBooleanCombo->setObjectName(QStringLiteral("cmbBoolean"));
    FBooleanCombo->hide();
    FCloseButton = new QToolButton(this);
    FCloseButton->setObjectName(QStringLiteral("btnRemove"));
    FCloseButton->setAutoRaise(true);
    FCloseButton->setCursor(Qt::PointingHandCursor);
    FCloseButton->setText(QStringLiteral("\u2715"));
    FCloseButton->setToolTip(T("Remove condition"));
    FCloseButton->resize(S(28), S(28));
    ColourGreyTexts();

    // The handlers are connected before the combos are filled below. Signals raised by that
    // filling find OnChanged still unset, so nobody outside the row is told.
    connect(FFieldCombo, &QComboBox::currentIndexChanged, this,
            [this]
            {
                // The boolean combo still reflects the previous field here. Its choice lives as
                // text in FValueEdit and would otherwise be carried over as the value of the new
                // field. isVisibleTo is used because it also answers correctly while the row
                // itself is not on screen.
                if (FBooleanCombo->isVisibleTo(this))
                    FValueEdit->clear();
                // The operators depend on the field, and UpdateValueControls depends on the
                // operator, so the order of these calls matters.
                FillOperatorCombo(FFieldCombo, FOperatorCombo, FFieldsProvider.get());
                UpdateValueControls();
                DoChanged();
            });
    connect(FOperatorCombo, &QComboBox::currentIndexChanged, this,
            [this]
            {
                UpdateValueControls();
                DoChanged();
            });
    connect(FValueEdit, &QLineEdit::textChanged, this, [this] { DoChanged(); });
    connect(FMaxValueEdit, &QLineEdit::textChanged, this, [this] { DoChanged(); });
    connect(FUnitCombo, &QComboBox::currentIndexChanged, this, [this] { DoChanged(); });
    // No DoChanged here: the choice is passed to FValueEdit, and a change of its text raises the
    // notification.
    connect(FBooleanCombo, &QComboBox::currentIndexChanged, this,
            [this] { BooleanComboToEdit(FBooleanCombo, FValueEdit); });
    connect(FCloseButton, &QToolButton::clicked, this, [this] { RequestRemove(); });
    // Key presses go to the focused editor first, so the row has to watch its editors to catch
    // Ctrl+Delete.
    for (QWidget* editor : {static_cast<QWidget*>(FFieldCombo), static_cast<QWidget*>(FOperatorCombo),
                            static_cast<QWidget*>(FValueEdit), static_cast<QWidget*>(FMaxValueEdit),
                            static_cast<QWidget*>(FUnitCombo), static_cast<QWidget*>(FBooleanCombo)})
        editor->installEventFilter(this);

    FillFieldCombo(FFieldCombo, FFieldsProvider.get());
    // A catalogue without fields leaves nothing selected.
    FFieldCombo->setCurrentIndex(FFieldCombo->count() > 0 ? 0 : -1);
    FillOperatorCombo(FFieldCombo, FOperatorCombo, FFieldsProvider.get());
    UpdateValueControls();
}

// Tells the owner that an editor changed; does nothing until a callback is set.
void TModernConditionRow::DoChanged()
{
    if (OnChanged)
        OnChanged(this);
}

// Asks the owner to remove this row. The row never deletes itself, as the request comes from
// inside its own event handling.
void TModernConditionRow::RequestRemove()
{
    if (OnRemove)
        OnRemove(this);
}

TFilterCondition TModernConditionRow::GetCondition() const
{
    // A boolean value is read from FValueEdit too, although that condition is edited in the
    // boolean combo.
    return ReadConditionFromEditors(FFieldCombo, FOperatorCombo, FValueEdit, FMaxValueEdit, FFieldsProvider.get(),
                                    FUnitCombo);
}

void TModernConditionRow::SetCondition(const TFilterCondition& condition)
{
    WriteConditionToEditors(condition, FFieldCombo, FOperatorCombo, FValueEdit, FMaxValueEdit, FFieldsProvider.get(),
                            FUnitCombo);
    // This refills the unit combo for the new field, so the condition's unit is selected after it.
    // A condition without a unit makes no selection of its own.
    UpdateValueControls();
    if (!condition.ValueUnit.isEmpty())
        SelectUnit(FUnitCombo, condition.ValueUnit, FFieldCombo, FFieldsProvider.get());
}

bool TModernConditionRow::IsValueValid() const
{
    return IsConditionInputValid(FFieldCombo, FOperatorCombo, FValueEdit, FMaxValueEdit, FFieldsProvider.get());
}

void TModernConditionRow::FocusValueEdit()
{
    // On a boolean field the combo is the editor the user sees, so it gets the focus instead of
    // the text edit.
    QWidget* target = FBooleanCombo->isVisibleTo(this) ? static_cast<QWidget*>(FBooleanCombo) : FValueEdit;
    if (target->isEnabled())
        target->setFocus();
}

void TModernConditionRow::SetLogicalOperator(TFilterLogicalOperator op)
{
    // Remembered so that LocalizeUI can write the word again in another language.
    FLogicalOperator = op;
    FLogicalLabel->setText(FilterUIBuilder::OperatorWord(op));
}

void TModernConditionRow::UpdateLogicalLabelVisibility(bool visible)
{
    FLogicalLabel->setVisible(visible);
}

// Shows the value editors that suit the chosen field and operator and shares out the width between
// the value edit and the close button. It runs after a change of field, operator or condition and
// on each resize, so it must give the same result when repeated.
void TModernConditionRow::UpdateValueControls()
{
    using FilterUIBuilder::S;
    const IFilterFieldsProvider* fields = FFieldsProvider.get();
    const bool between = IsBetweenSelected(FFieldCombo, FOperatorCombo, fields);
    const bool units = SelectedFieldHasUnits(FFieldCombo, fields);
    // Read before FillUnitCombo replaces the entries, then selected again below; without it a mere
    // resize could lose the user's unit.
    const QString unit = GetComboText(FUnitCombo);
    FAndLabel->setVisible(between);
    FMaxValueEdit->setVisible(between);
    // Width set aside for the unit and the gap before it; 0 when the field has none.
    int unitPart = 0;
    if (units)
    {
        FUnitLabel->hide();
        FUnitCombo->show();
        FillUnitCombo(FUnitCombo, FFieldCombo, fields);
        if (!unit.isEmpty())
            SelectUnit(FUnitCombo, unit, FFieldCombo, fields);
        unitPart = S(4) + FUnitCombo->width();
    }
    else
    {
        FUnitCombo->hide();
        FUnitLabel->setText(GetSelectedFieldUnit(FFieldCombo, fields));
        FUnitLabel->setVisible(!FUnitLabel->text().isEmpty());
        unitPart = FUnitLabel->isVisibleTo(this) ? S(4) + FUnitLabel->width() : 0;
    }
    const int top = FFieldCombo->y();
    // In an unscaled row 668 wide, the close button is at 668 - 16 - 28 = 624 and the value edit
    // at 310. With a unit combo (4 + 70) the room is 624 - 10 - 310 - 74 = 230. Until resizeEvent
    // has placed the button its x is 0, the room is negative, and the minimum width below applies.
    const int room = FCloseButton->x() - S(10) - FValueEdit->x() - unitPart;
    int unitLeft = 0;
    if (between)
    {
        // Both bounds get the same width, at least 40 unscaled. With a room of 230 and an "and"
        // label 24 wide, that is (230 - 10 - 24 - 10) / 2 = 93.
        const int w = std::max(S(40), (room - S(10) - FAndLabel->width() - S(10)) / 2);
        FValueEdit->resize(w, FValueEdit->height());
        FAndLabel->move(FValueEdit->geometry().right() + 1 + S(10),
                        top + (FValueEdit->height() - FAndLabel->height()) / 2);
        FMaxValueEdit->setGeometry(FAndLabel->geometry().right() + 1 + S(10), top, w, FValueEdit->height());
        unitLeft = FMaxValueEdit->geometry().right() + 1 + S(4);
    }
    else
    {
        // A single value takes at most 100 unscaled, so the room of 230 gives 100. The inner max
        // keeps the upper limit from falling below the lower one, which std::clamp requires.
        FValueEdit->resize(std::clamp(room, S(40), std::max(S(40), S(100))), FValueEdit->height());
        unitLeft = FValueEdit->geometry().right() + 1 + S(4);
    }
    // Combo and label share one place, since at most one of them is visible.
    FUnitCombo->move(unitLeft, top);
    FUnitLabel->move(unitLeft, top);
    // Comes last, when the value edit has its final size; the row gives the boolean combo no
    // geometry of its own.
    UpdateBooleanEditor(FFieldCombo, FValueEdit, FBooleanCombo, fields);
}

// Refills the combos in the current language. The selections are restored by position, which
// relies on the fill functions listing the entries in the same order in every language.
void TModernConditionRow::LocalizeUI()
{
    const int field = FFieldCombo->currentIndex();
    // Both positions are read before any refilling, because filling the field combo can also
    // replace the operators through its change handler.
    const int op = FOperatorCombo->currentIndex();
    FillFieldCombo(FFieldCombo, FFieldsProvider.get());
    FFieldCombo->setCurrentIndex(field >= 0 && field < FFieldCombo->count() ? field : 0);
    FillOperatorCombo(FFieldCombo, FOperatorCombo, FFieldsProvider.get());
    FOperatorCombo->setCurrentIndex(op >= 0 && op < FOperatorCombo->count() ? op : 0);
    // Emptied so that no entry in the old language remains when UpdateBooleanEditor runs.
    FBooleanCombo->clear();
    UpdateBooleanEditor(FFieldCombo, FValueEdit, FBooleanCombo, FFieldsProvider.get());
    FAndLabel->setText(FilterUIBuilder::T("and"));
    // Sets the same operator again just to have its word translated.
    SetLogicalOperator(FLogicalOperator);
}

bool TModernConditionRow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress)
    {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier))
        {
            RequestRemove();
            // Consumes the key, otherwise a line edit would also delete a word on Ctrl+Delete.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TModernConditionRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The half pixel puts the one-pixel outline on pixel centres, so its straight edges stay sharp
    // under antialiasing.
    const QRectF r = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
    painter.setBrush(palette().color(QPalette::Base));
    painter.setPen(QPen(FHovered ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid), 1));
    painter.drawRoundedRect(r, 4, 4);
}

void TModernConditionRow::resizeEvent(QResizeEvent* event)
{
    // The button moves first: UpdateValueControls measures the free room from its position.
    FCloseButton->move(width() - FilterUIBuilder::S(16) - FCloseButton->width(),
                       (height() - FCloseButton->height()) / 2);
    UpdateValueControls();
    QWidget::resizeEvent(event);
}

// Gives the joining word and the close button the palette's disabled text colour while both remain
// enabled. Two roles are set because a label draws with WindowText and a button with ButtonText.
void TModernConditionRow::ColourGreyTexts()
{
    const QColor grey = palette().color(QPalette::Disabled, QPalette::WindowText);
    for (QWidget* w : {static_cast<QWidget*>(FLogicalLabel), static_cast<QWidget*>(FCloseButton)})
    {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, grey);
        p.setColor(QPalette::ButtonText, grey);
        w->setPalette(p);
    }
}

void TModernConditionRow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
    {
        // The grey was copied into the children's own palettes, so it does not follow a new theme
        // by itself.
        ColourGreyTexts();
        update();
    }
    QWidget::changeEvent(event);
}

void TModernConditionRow::enterEvent(QEnterEvent* event)
{
    // paintEvent draws the outline in the highlight colour while this is set.
    FHovered = true;
    update();
    QWidget::enterEvent(event);
}

void TModernConditionRow::leaveEvent(QEvent* event)
{
    FHovered = false;
    update();
    QWidget::leaveEvent(event);
}

// --- The builder ---

TDlgFilterBuilder::TDlgFilterBuilder(QWidget* owner, IFilterFieldsProviderPtr fields, TFilterPresetsManager* presets)
    : QDialog(owner), FFieldsProvider(std::move(fields)), FPresetsManager(presets)
{
    using FilterUIBuilder::S;
    using FilterUIBuilder::T;
    setObjectName(QStringLiteral("DlgFilterBuilder"));
    setWindowTitle(T("Filter builder"));
    resize(S(700), S(400));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    pnlPresetInfo = new QWidget(this);
    pnlPresetInfo->setObjectName(QStringLiteral("pnlPresetInfo"));
    auto* info = new QVBoxLayout(pnlPresetInfo);
    info->setContentsMargins(S(8), S(8), S(8), S(8));
    auto* nameRow = new QHBoxLayout();
    auto* lblName = new QLabel(T("Name"), pnlPresetInfo);
    edName = new QLineEdit(pnlPresetInfo);
    edName->setObjectName(QStringLiteral("edName"));
    nameRow->addWidget(lblName);
    nameRow->addWidget(edName);
    auto* lblDescription = new QLabel(T("Description"), pnlPresetInfo);
    edDescription = new QLineEdit(pnlPresetInfo);
    edDescription->setObjectName(QStringLiteral("edDescription"));
    nameRow->addWidget(lblDescription);
    nameRow->addWidget(edDescription);
    info->addLayout(nameRow);
    chkShowButton = new QCheckBox(T("Show as quick filter button on toolbar"), pnlPresetInfo);
    chkShowButton->setObjectName(QStringLiteral("chkShowButton"));
    info->addWidget(chkShowButton);
    // Stays hidden until SetPresetMode(true).
    pnlPresetInfo->hide();
    root->addWidget(pnlPresetInfo);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(S(8), S(8), S(8), S(8));
    sbAddCondition = new QToolButton(this);
    sbAddCondition->setObjectName(QStringLiteral("sbAddCondition"));
    sbAddCondition->setText(QStringLiteral("+ ") + T("Add condition"));
    sbAddCondition->setAutoRaise(true);
    header->addWidget(sbAddCondition);
    header->addStretch();
    auto* lblCombine = new QLabel(T("Combine with"), this);
    header->addWidget(lblCombine);
    cmbLogicalOp = new QComboBox(this);
    cmbLogicalOp->setObjectName(QStringLiteral("cmbLogicalOp"));
    // The order is fixed: ChosenOperator and SetQuery take index 1 as OR.
    cmbLogicalOp->addItems({T("AND"), T("OR")});
    header->addWidget(cmbLogicalOp);
    root->addLayout(header);

    sbConditions = new QScrollArea(this);
    sbConditions->setObjectName(QStringLiteral("sbConditions"));
    sbConditions->setFrameShape(QFrame::NoFrame);
    // LayoutRows sizes the row host itself, so the scroll area must not stretch it.
    sbConditions->setWidgetResizable(false);
    // Created without a parent because setWidget hands it to the scroll area, which then owns it
    // together with the rows inside.
    FRowHost = new QWidget();
    FRowHost->setObjectName(QStringLiteral("pnlRows"));
    sbConditions->setWidget(FRowHost);
    // A child of the scroll area, not of the row host, so it covers the visible part and does not
    // scroll.
    lblEmptyState = new QLabel(T("Click \"Add condition\" to create a filter rule"), sbConditions);
    lblEmptyState->setObjectName(QStringLiteral("lblEmptyState"));
    lblEmptyState->setAlignment(Qt::AlignCenter);
    lblEmptyState->setEnabled(false);
    root->addWidget(sbConditions, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    root->addWidget(line);
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(S(8), S(8), S(8), S(8));
    buttons->addStretch();
    btnOK = new QPushButton(T("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(T("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnSaveAsPreset = new QPushButton(T("Save as..."), this);
    btnSaveAsPreset->setObjectName(QStringLiteral("btnSaveAsPreset"));
    // Without this, the button would take over the Enter key from OK while it has the focus.
    btnSaveAsPreset->setAutoDefault(false);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnSaveAsPreset);
    root->addLayout(buttons);

    connect(sbAddCondition, &QToolButton::clicked, this, [this] { AddConditionRow(true); });
    connect(cmbLogicalOp, &QComboBox::currentIndexChanged, this,
            [this]
            {
                // SetQuery has already discarded the old rows at this point, and the new ones take
                // the operator as they are added.
                if (FUpdating)
                    return;
                // A query has a single logical operator, so all rows show the same word.
                for (TModernConditionRow* row : FConditionRows)
                    row->SetLogicalOperator(ChosenOperator());
            });
    // In preset mode OK depends on the name.
    connect(edName, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    // The call is virtual, so it lands in this class's accept with its check of the name.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSaveAsPreset, &QPushButton::clicked, this, [this] { SaveAsPreset(); });
    // The rows take the width of the box they are in, which is known once the dialog is laid out.
    sbConditions->viewport()->installEventFilter(this);
    LayoutRows();
}

TFilterLogicalOperator TDlgFilterBuilder::ChosenOperator() const
{
    return cmbLogicalOp->currentIndex() == 1 ? TFilterLogicalOperator::flOr : TFilterLogicalOperator::flAnd;
}

// Appends a row, connects it to the dialog and returns it for SetQuery to fill. With byUser the
// row is also scrolled into view and focused, which loading a query does not want.
TModernConditionRow* TDlgFilterBuilder::AddConditionRow(bool byUser)
{
    // The row host owns the row as its parent; FConditionRows keeps the display order.
    auto* row = new TModernConditionRow(FRowHost, int(FConditionRows.size()), FFieldsProvider);
    row->OnRemove = [this](TModernConditionRow* r)
    {
        // Freed after the row's own event has returned.
        QTimer::singleShot(0, this, [this, r] { RowRemove(r); });
    };
    row->OnChanged = [this](TModernConditionRow*) { UpdateActions(); };
    // Set before the row is shown, so that it starts with the operator of the others.
    row->SetLogicalOperator(ChosenOperator());
    FConditionRows.push_back(row);
    LayoutRows();
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    row->show();
    if (byUser)
    {
        sbConditions->verticalScrollBar()->setValue(sbConditions->verticalScrollBar()->maximum());
        row->FocusValueEdit();
    }
    return row;
}

void TDlgFilterBuilder::RowRemove(TModernConditionRow* row)
{
    // Two requests can be queued for one row before the timer runs, or SetQuery may have replaced
    // the rows meanwhile. The pointer is only compared here, and one that is no longer in the list
    // is ignored.
    const auto it = std::find(FConditionRows.begin(), FConditionRows.end(), row);
    if (it == FConditionRows.end())
        return;
    // Taken out of the list before LayoutRows walks it. Removing the last row is allowed and
    // brings up the empty-state text.
    FConditionRows.erase(it);
    delete row;
    LayoutRows();
}

// Stacks the rows in list order, renumbers them and sizes the host around them. It has to run
// after every change of the list or of the viewport width.
void TDlgFilterBuilder::LayoutRows()
{
    using FilterUIBuilder::S;
    // Leaves a margin of 16 on both sides. Unscaled, a viewport of 700 gives rows 668 wide with
    // tops at 8, 56 and 104, and a host of 700 by 160 for three rows.
    const int width = sbConditions->viewport()->width() - S(16) - S(16);
    int top = S(8);
    for (size_t i = 0; i < FConditionRows.size(); ++i)
    {
        TModernConditionRow* row = FConditionRows[i];
        // Rows do not shrink below 500 unscaled; in a narrower viewport the host becomes wider
        // than the view and scrolls sideways.
        row->setGeometry(S(16), top, std::max(width, S(500)), row->height());
        row->UpdateIndex(int(i));
        // After the first row is removed, the next one loses its joining word here.
        row->UpdateLogicalLabelVisibility(i > 0);
        top += row->height();
    }
    FRowHost->resize(std::max(width, S(500)) + S(32), top + S(8));
    // The viewport's geometry is relative to the scroll area, which is also the label's parent, so
    // it can be used unchanged.
    lblEmptyState->setGeometry(sbConditions->viewport()->geometry());
    lblEmptyState->setVisible(FConditionRows.empty());
    UpdateActions();
}

bool TDlgFilterBuilder::AllRowsValid() const
{
    // True for an empty list, which keeps "Add condition" available when no rows are left.
    for (const TModernConditionRow* row : FConditionRows)
        if (!row->IsValueValid())
            return false;
    return true;
}

// Decides again which buttons are enabled. It runs after row edits, layout changes, a new name and
// a change of mode, so the button state never has to be set elsewhere.
void TDlgFilterBuilder::UpdateActions()
{
    const bool valid = AllRowsValid();
    // Counted on the query as it would be returned, so a dialog with blank rows alone cannot be
    // accepted with OK.
    const bool hasCondition = GetQuery().GetActiveConditionCount() > 0;
    // A further row can be added once the present ones hold valid input.
    sbAddCondition->setEnabled(valid);
    // A preset also needs a name that is more than blanks.
    btnOK->setEnabled(hasCondition && valid && (!FPresetMode || !edName->text().trimmed().isEmpty()));
    btnSaveAsPreset->setEnabled(FPresetsManager && hasCondition && valid);
}

TFilterQuery TDlgFilterBuilder::GetQuery() const
{
    TFilterQuery query;
    query.LogicalOperator = ChosenOperator();
    for (const TModernConditionRow* row : FConditionRows)
    {
        const TFilterCondition c = row->GetCondition();
        // Blank rows and ranges with one bound missing are left out, so the result may have fewer
        // conditions than there are rows.
        if (!c.IsEmpty())
            query.AddCondition(c);
    }
    return query;
}

// Replaces all rows by the conditions of the query. It deletes the old rows at once, so it must
// not be called from within an event of one of them.
void TDlgFilterBuilder::SetQuery(const TFilterQuery& query)
{
    FUpdating = true;
    for (TModernConditionRow* row : FConditionRows)
        delete row;
    FConditionRows.clear();
    // Set before the rows are added, because AddConditionRow takes the operator from this combo.
    cmbLogicalOp->setCurrentIndex(query.LogicalOperator == TFilterLogicalOperator::flOr ? 1 : 0);
    for (const TFilterCondition& c : query.Conditions)
        AddConditionRow()->SetCondition(c);
    // An empty query still offers one blank row to fill in.
    if (query.Conditions.isEmpty())
        AddConditionRow();
    FUpdating = false;
    // In preset mode the focus stays where SetPresetMode put it, on the name. That requires
    // SetPresetMode to be called before SetQuery.
    if (!FPresetMode && !FConditionRows.empty())
        FConditionRows.back()->ValueEdit()->setFocus();
    UpdateActions();
}

void TDlgFilterBuilder::SetPresetMode(bool enabled)
{
    FPresetMode = enabled;
    pnlPresetInfo->setVisible(enabled);
    // OK and Cancel stay at the right edge and take the place of "Save as...".
    btnSaveAsPreset->setVisible(!enabled);
    if (enabled && edName->isEnabled())
        edName->setFocus();
    UpdateActions();
}

QString TDlgFilterBuilder::GetPresetName() const
{
    // Trimmed, so the check for duplicates and the caller both see the name without outer blanks.
    return edName->text().trimmed();
}

void TDlgFilterBuilder::SetPresetName(const QString& value)
{
    edName->setText(value);
}

QString TDlgFilterBuilder::GetPresetDescription() const
{
    return edDescription->text().trimmed();
}

void TDlgFilterBuilder::SetPresetDescription(const QString& value)
{
    edDescription->setText(value);
}

bool TDlgFilterBuilder::GetShowButton() const
{
    return chkShowButton->isChecked();
}

void TDlgFilterBuilder::SetShowButton(bool value)
{
    chkShowButton->setChecked(value);
}

bool TDlgFilterBuilder::eventFilter(QObject* watched, QEvent* event)
{
    // Covers the first layout of the dialog as well as later resizing; the event is passed on
    // either way.
    if (watched == sbConditions->viewport() && event->type() == QEvent::Resize)
        LayoutRows();
    return QDialog::eventFilter(watched, event);
}

void TDlgFilterBuilder::accept()
{
    // The id of the edited preset goes along with the name. When the name is taken, returning
    // without QDialog::accept keeps the dialog open with the user's input.
    if (FPresetMode && FPresetsManager && FPresetsManager->PresetNameExists(GetPresetName(), FEditingPresetID))
    {
        ShowMessagePrompt(TMessageKind::mkInformation, windowTitle(),
                          FilterUIBuilder::T("A preset with this name already exists. Choose a different name."));
        edName->setFocus();
        return;
    }
    QDialog::accept();
}

// Stores the current query as a new preset and leaves the builder open. The prompt returns until
// the name is usable or the user cancels; a failed save is reported and ends the loop.
void TDlgFilterBuilder::SaveAsPreset()
{
    using FilterUIBuilder::T;
    if (!FPresetsManager)
        return;
    const QString caption = T("Save preset");
    const TFilterQuery query = GetQuery();
    if (query.GetActiveConditionCount() == 0)
    {
        ShowMessagePrompt(TMessageKind::mkInformation, caption,
                          T("Add at least one filter condition to save a preset."));
        return;
    }
    TPromptRequest request;
    request.Type = TPromptType::ptInput;
    request.Caption = caption;
    // The order of the two fields matters: the answers are read back by position, name first.
    request.FieldPrompts = {T("Name:"), T("Description:")};
    request.FieldValues = {QString(), QString()};
    request.Buttons = pbOK | pbCancel;
    for (;;)
    {
        const TPromptResult answer = TPromptService::Show(request);
        if (!answer.Accepted())
            return;
        // The entered texts are offered again in the next round.
        request.FieldValues = {answer.FieldTexts.value(0), answer.FieldTexts.value(1)};
        const QString name = request.FieldValues[0].trimmed();
        if (name.isEmpty())
        {
            ShowMessagePrompt(TMessageKind::mkInformation, caption, T("Enter a preset name."));
            // Asks again with the texts already entered, as does the test for a taken name below.
            continue;
        }
        if (FPresetsManager->PresetNameExists(name))
        {
            ShowMessagePrompt(TMessageKind::mkInformation, caption,
                              T("A preset with this name already exists. Choose a different name."));
            continue;
        }
        // A failure in storing must not escape into the event loop; it is shown as a message
        // instead.
        try
        {
            FPresetsManager->AddPreset(name, request.FieldValues[1].trimmed(), query);
            ShowMessagePrompt(TMessageKind::mkInformation, caption,
                              Format(T("Preset \"%s\" saved successfully."), {name}));
        }
        catch (const std::exception& e)
        {
            ShowMessagePrompt(TMessageKind::mkInformation, caption,
                              Format(T("Couldn't save preset: %s"), {ExceptionMessage(e)}));
        }
        // Reached after success and failure alike, so a failed save is not retried by itself.
        return;
    }
}

// Edits the query in place. It returns false and leaves the query as it was when the user cancels;
// otherwise the query holds just the filled-in conditions.
bool ShowFilterBuilder(TFilterQuery& query, IFilterFieldsProviderPtr fields, TFilterPresetsManager* presets,
                       QWidget* owner)
{
    TDlgFilterBuilder dialog(owner, std::move(fields), presets);
    dialog.SetQuery(query);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    query = dialog.GetQuery();
    return true;
}

// Edits a preset's name, description, button flag and query in place, and returns false with all
// four unchanged on cancel. It stores nothing itself; saving is up to the caller.
bool EditFilterPreset(QString& name, QString& description, bool& showButton, TFilterQuery& query,
                      IFilterFieldsProviderPtr fields, TFilterPresetsManager* presets, int32_t editingPresetID,
                      QWidget* owner)
{
    TDlgFilterBuilder dialog(owner, std::move(fields), presets);
    // Must be set before the dialog runs, since accept uses it in the check for duplicate names.
    dialog.SetEditingPresetID(editingPresetID);
    dialog.SetPresetMode(true);
    // An empty name is what marks a new preset here, not the id. The title also serves as the
    // caption of the message about a taken name.
    dialog.setWindowTitle(name.isEmpty() ? FilterUIBuilder::T("Create filter preset")
                                         : FilterUIBuilder::T("Edit filter preset"));
    dialog.SetPresetName(name);
    dialog.SetPresetDescription(description);
    dialog.SetShowButton(showButton);
    dialog.SetQuery(query);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    name = dialog.GetPresetName();
    description = dialog.GetPresetDescription();
    showButton = dialog.GetShowButton();
    query = dialog.GetQuery();
    return true;
}

#include "moc_Filter.UI.Builder.cpp"
