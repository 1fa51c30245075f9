/*
 * Edits one filter condition in a popup and reports how the user left it. ShowConditionDropdown
 * builds the form, loads a condition into it when there is one, and blocks in ShowAt's event loop
 * until the popup is hidden. Meanwhile, changes of field, operator or value rearrange the editors
 * or check the input again, which decides whether Apply is enabled. The buttons, Enter, Escape and
 * a click outside lead to FResult, and the first result set there stands.
 */
#include "Filter.UI.Dropdown.h"

#include "Common.DpiUtils.h"
#include "Filter.UI.Helpers.h"
#include "LangChanger.Core.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace FilterUIDropdown
{
QString T(const char* text)
{
    return TLangChanger::T(QString::fromUtf8(text));
}

int S(int designPixels)
{
    return ScaleFromDesign(designPixels);
}
} // namespace FilterUIDropdown

// Adding 1 to right() and bottom() gives the true edges, since QRect counts its last pixel as
// inside. In a work area of 1920 by 1040 at the origin, a 310 by 140 popup at (1700, 1000) moves
// left to 1920 - 310 = 1610 and up to 1000 - 140 - 30 = 830.
QPoint DropdownPosition(const QPoint& anchor, const QSize& popupSize, const QRect& workArea)
{
    int x = anchor.x();
    int y = anchor.y();
    if (x + popupSize.width() > workArea.right() + 1)
        x = workArea.right() + 1 - popupSize.width();
    // Tested after the right edge, so a popup wider than the work area starts at its left side.
    if (x < workArea.left())
        x = workArea.left();
    // The popup flips above the anchor point instead of sliding, ending 30 pixels over it;
    // ShowConditionDropdown passes the anchor widget's lower edge.
    if (y + popupSize.height() > workArea.bottom() + 1)
        y = y - popupSize.height() - 30;
    return {x, y};
}

TFilterDropdownForm::TFilterDropdownForm(QWidget* owner, IFilterFieldsProviderPtr fields)
    : QDialog(owner, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      FFieldsProvider(std::move(fields))
{
    using FilterUIDropdown::S;
    using FilterUIDropdown::T;
    setObjectName(QStringLiteral("FilterDropdownForm"));
    resize(S(310), S(140));
    auto* content = new QFrame(this);
    content->setObjectName(QStringLiteral("pnlContent"));
    content->setFrameShape(QFrame::Box);
    content->setGeometry(rect());

    auto label = [&](const char* name, const char* text, int x, int y)
    {
        auto* l = new QLabel(T(text), content);
        l->setObjectName(QString::fromLatin1(name));
        l->move(S(x), S(y));
        return l;
    };
    label("lblField", "Field", 12, 14);
    label("lblOperator", "Operator", 12, 44);
    label("lblValue", "Value", 12, 74);
    lblAnd = label("lblAnd", "and", 168, 74);
    lblAnd->hide();
    lblUnit = label("lblUnit", "", 232, 74);

    cmbField = new QComboBox(content);
    cmbField->setObjectName(QStringLiteral("cmbField"));
    cmbField->setGeometry(S(72), S(10), S(222), S(24));
    cmbOperator = new QComboBox(content);
    cmbOperator->setObjectName(QStringLiteral("cmbOperator"));
    cmbOperator->setGeometry(S(72), S(40), S(120), S(24));
    edValue = new QLineEdit(content);
    edValue->setObjectName(QStringLiteral("edValue"));
    edValue->setGeometry(S(72), S(70), S(90), S(24));
    edValueMax = new QLineEdit(content);
    edValueMax->setObjectName(QStringLiteral("edValueMax"));
    edValueMax->setGeometry(S(195), S(70), S(70), S(24));
    edValueMax->hide();
    // ArrangeValueEditors narrows edValue for a range and needs this width to restore it.
    FOrigValueWidth = edValue->width();

    FUnitCombo = new QComboBox(content);
    FUnitCombo->setObjectName(QStringLiteral("cmbUnit"));
    FUnitCombo->setGeometry(lblUnit->x(), edValue->y(), S(70), S(24));
    FUnitCombo->hide();
    FBooleanCombo = new QComboBox(content);
    FBooleanCombo->setObjectName(QStringLiteral("cmbBoolean"));
    FBooleanCombo->setGeometry(edValue->geometry());
    FBooleanCombo->hide();

    const int buttonsTop = height() - S(33) + S(4);
    btnCancel = new QPushButton(T("Cancel"), content);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(S(8), buttonsTop, S(75), S(25));
    btnApply = new QPushButton(T("Apply"), content);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnApply->setGeometry(S(89), buttonsTop, S(75), S(25));
    btnApply->setDefault(true);
    btnAdvanced = new QPushButton(T("Advanced..."), content);
    btnAdvanced->setObjectName(QStringLiteral("btnAdvanced"));
    btnAdvanced->setGeometry(S(170), buttonsTop, S(128), S(25));
    setTabOrder(btnApply, btnAdvanced);
    setTabOrder(btnAdvanced, btnCancel);

    connect(cmbField, &QComboBox::currentIndexChanged, this, [this] { FieldChanged(); });
    connect(cmbOperator, &QComboBox::currentIndexChanged, this,
            [this]
            {
                ArrangeValueEditors();
                UpdateApplyButton();
            });
    connect(edValue, &QLineEdit::textChanged, this, [this] { UpdateApplyButton(); });
    connect(edValueMax, &QLineEdit::textChanged, this, [this] { UpdateApplyButton(); });
    connect(FUnitCombo, &QComboBox::currentIndexChanged, this, [this] { UpdateApplyButton(); });
    // Goes through edValue, because checking and reading the condition are given that editor and
    // not this combo.
    connect(FBooleanCombo, &QComboBox::currentIndexChanged, this,
            [this] { BooleanComboToEdit(FBooleanCombo, edValue); });
    connect(btnApply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(btnAdvanced, &QPushButton::clicked, this, [this] { Finish(TDropdownResult::drAdvanced); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Finish(TDropdownResult::drCancel); });
    for (QWidget* child : content->findChildren<QWidget*>())
        child->installEventFilter(this);

    FillFieldCombo(cmbField, FFieldsProvider.get());
    if (cmbField->count() > 0)
        cmbField->setCurrentIndex(0);
    // Called directly, because setCurrentIndex emits no signal when index 0 is already current,
    // and FieldChanged would then not run.
    FillOperatorCombo(cmbField, cmbOperator, FFieldsProvider.get());
    ArrangeValueEditors();
    UpdateApplyButton();
}

void TFilterDropdownForm::SetCondition(const TFilterCondition& condition)
{
    if (condition.IsEmpty() || !FFieldsProvider)
        return;
    WriteConditionToEditors(condition, cmbField, cmbOperator, edValue, edValueMax, FFieldsProvider.get(), FUnitCombo);
    ArrangeValueEditors();
    // ArrangeValueEditors may refill the unit combo, so the condition's unit is selected after it.
    if (!condition.ValueUnit.isEmpty())
        SelectUnit(FUnitCombo, condition.ValueUnit, cmbField, FFieldsProvider.get());
    UpdateApplyButton();
}

// Values typed for the previous field are dropped. The operators are refilled before the layout,
// which asks whether a range operator is selected.
void TFilterDropdownForm::FieldChanged()
{
    edValue->clear();
    edValueMax->clear();
    FillOperatorCombo(cmbField, cmbOperator, FFieldsProvider.get());
    ArrangeValueEditors();
    UpdateApplyButton();
}

// Lays the value row out from left to right, each part 4 design pixels after the one before. At
// scale 1, a single value spans 72 to 162 and the unit starts at 166; a range without units
// narrows both editors to 80, so the word between them starts at 72 + 80 + 4 = 156.
void TFilterDropdownForm::ArrangeValueEditors()
{
    using FilterUIDropdown::S;
    const IFilterFieldsProvider* fields = FFieldsProvider.get();
    if (GetSelectedFieldIndex(cmbField, fields) < 0)
        return;
    const bool between = IsBetweenSelected(cmbField, cmbOperator, fields);
    const bool units = SelectedFieldHasUnits(cmbField, fields);
    // Read before FillUnitCombo rebuilds the list, so the user's choice can be selected again.
    const QString unit = GetComboText(FUnitCombo);
    lblAnd->setVisible(between);
    edValueMax->setVisible(between);
    QWidget* last = edValue;
    if (between)
    {
        const int w = S(units ? 60 : 80);
        edValue->resize(w, edValue->height());
        edValueMax->resize(w, edValueMax->height());
        lblAnd->move(edValue->geometry().right() + 1 + S(4), lblAnd->y());
        edValueMax->move(lblAnd->geometry().right() + 1 + S(4), edValue->y());
        last = edValueMax;
    }
    else
        edValue->resize(FOrigValueWidth, edValue->height());
    const int unitLeft = last->geometry().right() + 1 + S(4);
    if (units)
    {
        lblUnit->hide();
        FUnitCombo->move(unitLeft, edValue->y());
        FUnitCombo->show();
        FillUnitCombo(FUnitCombo, cmbField, fields);
        if (!unit.isEmpty())
            SelectUnit(FUnitCombo, unit, cmbField, fields);
    }
    else
    {
        FUnitCombo->hide();
        lblUnit->setText(GetSelectedFieldUnit(cmbField, fields));
        lblUnit->adjustSize();
        lblUnit->move(unitLeft, lblUnit->y());
        lblUnit->setVisible(!lblUnit->text().isEmpty());
    }
    FBooleanCombo->setGeometry(edValue->x(), edValue->y(), edValue->width(), edValue->height());
    UpdateBooleanEditor(cmbField, edValue, FBooleanCombo, fields);
}

void TFilterDropdownForm::UpdateApplyButton()
{
    btnApply->setEnabled(IsConditionInputValid(cmbField, cmbOperator, edValue, edValueMax, FFieldsProvider.get()));
}

void TFilterDropdownForm::Apply()
{
    FCondition =
        ReadConditionFromEditors(cmbField, cmbOperator, edValue, edValueMax, FFieldsProvider.get(), FUnitCombo);
    // An empty condition keeps the popup open and sets no result.
    if (FCondition.IsEmpty())
        return;
    Finish(TDropdownResult::drApply);
}

// The result is set before close(), because closing runs hideEvent, which would otherwise record a
// cancel. After drApply, a later call can't change the result but still closes.
void TFilterDropdownForm::Finish(TDropdownResult result)
{
    if (FResult == TDropdownResult::drNone)
        FResult = result;
    close();
}

bool TFilterDropdownForm::eventFilter(QObject* watched, QEvent* event)
{
    // Enter and Escape are the popup's, wherever the focus is.
    if (event->type() == QEvent::KeyPress)
    {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
        {
            // Enter is used up even when Apply is disabled, so it reaches neither the focused
            // editor nor the dialog's own key handling.
            if (btnApply->isEnabled())
                Apply();
            return true;
        }
        if (key == Qt::Key_Escape)
        {
            Finish(TDropdownResult::drCancel);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The filter is installed on the content's children only, so keys that reach the form itself are
// passed to it by hand.
void TFilterDropdownForm::keyPressEvent(QKeyEvent* event)
{
    if (eventFilter(this, event))
        return;
    QDialog::keyPressEvent(event);
}

void TFilterDropdownForm::hideEvent(QHideEvent* event)
{
    // Closed by a click outside: cancelled, unless a result was already set.
    if (FResult == TDropdownResult::drNone)
        FResult = TDropdownResult::drCancel;
    QDialog::hideEvent(event);
}

// Returns only when the popup is hidden or the application shuts down; until then other code can
// run from the event loop. FResult is not reset here, so a form serves one showing.
void TFilterDropdownForm::ShowAt(int x, int y)
{
    QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect workArea = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
    move(DropdownPosition(QPoint(x, y), size(), workArea));
    show();
    if (cmbField->isEnabled())
        cmbField->setFocus();
    // WaitForMoreEvents sleeps until something happens instead of spinning.
    while (isVisible() && !QCoreApplication::closingDown())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// result is cleared before condition is read, so the two must be different objects. It stays empty
// unless the user applies.
TDropdownResult ShowConditionDropdown(QWidget* anchor, IFilterFieldsProviderPtr fields,
                                      const TFilterCondition& condition, TFilterCondition& result)
{
    result = TFilterCondition();
    auto* popup = new TFilterDropdownForm(anchor, std::move(fields));
    if (!condition.IsEmpty())
        popup->SetCondition(condition);
    const QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QPoint();
    popup->ShowAt(at.x(), at.y());
    const TDropdownResult outcome = popup->DropdownResult();
    // Copied out before the popup, which holds the condition, is deleted.
    if (outcome == TDropdownResult::drApply)
        result = popup->Condition();
    delete popup;
    return outcome;
}

// The empty condition skips SetCondition, so the form opens as its constructor left it, on the
// first field.
TDropdownResult ShowNewConditionDropdown(QWidget* anchor, IFilterFieldsProviderPtr fields, TFilterCondition& result)
{
    return ShowConditionDropdown(anchor, std::move(fields), TFilterCondition(), result);
}

#include "moc_Filter.UI.Dropdown.cpp"
