/*
 * Maps between the positions selected in the condition editors' lists and the field, operator and
 * unit values of a TFilterCondition. GetSelectedFieldIndex turns the field list's position into a
 * catalogue index, and the other lookups build on it, so a null catalogue or an empty selection
 * ends in -1, false or a default value. Operators are found by position in the list for the
 * field's type, so the operator list has to be refilled after the field changes and before its
 * position is read. Fill and write steps block the lists' signals so that change handlers do not
 * run on half-filled editors.
 */
#include "Filter.UI.Helpers.h"

#include "Common.AsciiText.h"
#include "Filter.Units.h"
#include "LangChanger.Core.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

namespace FilterUIHelpers
{
// The operator at a position of the field type's list; foContains outside it.
TFilterOperator OperatorAt(TFilterFieldType type, int position)
{
    // The position in the list box is the sole link to the operator, so this must be the same
    // list, in the same order, that FillOperatorCombo showed.
    const QList<TFilterOperator> ops = TFilterCondition::GetOperatorsForFieldType(type);
    return position >= 0 && position < ops.size() ? ops[position] : TFilterOperator::foContains;
}

// Gives a default-constructed definition when nothing valid is selected. A null catalogue is not
// dereferenced, because the index is then already -1.
TFilterFieldDef SelectedField(const QComboBox* fieldCombo, const IFilterFieldsProvider* fields)
{
    const int index = GetSelectedFieldIndex(fieldCombo, fields);
    return index < 0 ? TFilterFieldDef() : fields->GetFieldDef(index);
}
} // namespace FilterUIHelpers

int GetSelectedFieldIndex(const QComboBox* fieldCombo, const IFilterFieldsProvider* fields)
{
    if (!fieldCombo || !fields || fieldCombo->currentIndex() < 0)
        return -1;
    // Catalogue indexes need not start at 0: with a first index of 1, the third entry (position 2)
    // is field 3.
    const int index = fields->GetFirstFieldIndex() + fieldCombo->currentIndex();
    return fields->IsValidField(index) ? index : -1;
}

// Adds one entry per catalogue index without skipping, which is what lets GetSelectedFieldIndex
// get back to the index by adding the first one. A null catalogue leaves the list empty.
void FillFieldCombo(QComboBox* fieldCombo, const IFilterFieldsProvider* fields)
{
    const QSignalBlocker blocker(fieldCombo);
    fieldCombo->clear();
    if (!fields)
        return;
    for (int i = fields->GetFirstFieldIndex(); i <= fields->GetLastFieldIndex(); ++i)
        fieldCombo->addItem(fields->GetFieldDef(i).Name);
}

void FillOperatorCombo(const QComboBox* fieldCombo, QComboBox* operatorCombo, const IFilterFieldsProvider* fields)
{
    const int index = GetSelectedFieldIndex(fieldCombo, fields);
    // Without a valid field the operator list keeps its old entries.
    if (index < 0)
        return;
    const QSignalBlocker blocker(operatorCombo);
    operatorCombo->clear();
    for (TFilterOperator op : TFilterCondition::GetOperatorsForFieldType(fields->GetFieldType(index)))
        operatorCombo->addItem(OperatorToText(op));
    operatorCombo->setCurrentIndex(operatorCombo->count() > 0 ? 0 : -1);
}

// Compares the operator itself and not its shown text. False when either list has no selection.
bool IsBetweenSelected(const QComboBox* fieldCombo, const QComboBox* operatorCombo, const IFilterFieldsProvider* fields)
{
    const int index = GetSelectedFieldIndex(fieldCombo, fields);
    if (index < 0 || !operatorCombo || operatorCombo->currentIndex() < 0)
        return false;
    return FilterUIHelpers::OperatorAt(fields->GetFieldType(index), operatorCombo->currentIndex()) ==
           TFilterOperator::foBetween;
}

QString GetSelectedFieldUnit(const QComboBox* fieldCombo, const IFilterFieldsProvider* fields)
{
    return FilterUIHelpers::SelectedField(fieldCombo, fields).ValueUnit;
}

bool SelectedFieldHasUnits(const QComboBox* fieldCombo, const IFilterFieldsProvider* fields)
{
    // The index test comes first so that the answer does not depend on the unit category of a
    // default definition.
    return GetSelectedFieldIndex(fieldCombo, fields) >= 0 &&
           FilterUIHelpers::SelectedField(fieldCombo, fields).UnitCategory != TFilterUnitCategory::fucNone;
}

bool IsBooleanFieldSelected(const QComboBox* fieldCombo, const IFilterFieldsProvider* fields)
{
    const int index = GetSelectedFieldIndex(fieldCombo, fields);
    return index >= 0 && fields->GetFieldType(index) == TFilterFieldType::ftBoolean;
}

TFilterCondition ReadConditionFromEditors(const QComboBox* fieldCombo, const QComboBox* operatorCombo,
                                          const QLineEdit* valueEdit, const QLineEdit* valueMaxEdit,
                                          const IFilterFieldsProvider* fields, const QComboBox* unitCombo)
{
    TFilterCondition condition;
    const int index = GetSelectedFieldIndex(fieldCombo, fields);
    if (!operatorCombo || operatorCombo->currentIndex() < 0 || index < 0)
        return condition;
    // Stores the catalogue index, not the position in the list.
    condition.Field = index;
    condition.FieldType = fields->GetFieldType(index);
    condition.Operator = FilterUIHelpers::OperatorAt(condition.FieldType, operatorCombo->currentIndex());
    condition.Value = valueEdit ? valueEdit->text() : QString();
    condition.ValueMax = valueMaxEdit ? valueMaxEdit->text() : QString();
    // isVisibleTo: the editors may sit in a window that is not shown yet.
    if (unitCombo && unitCombo->parentWidget() && unitCombo->isVisibleTo(unitCombo->parentWidget()))
        condition.ValueUnit = GetComboText(unitCombo);
    condition.Enabled = true;
    return condition;
}

// Order matters here: the field is set first, because it decides which operators and units are
// offered, then the operator, the values and the unit.
void WriteConditionToEditors(const TFilterCondition& condition, QComboBox* fieldCombo, QComboBox* operatorCombo,
                             QLineEdit* valueEdit, QLineEdit* valueMaxEdit, const IFilterFieldsProvider* fields,
                             QComboBox* unitCombo)
{
    if (!fields)
        return;
    {
        const QSignalBlocker blocker(fieldCombo);
        // Reverse of GetSelectedFieldIndex: field 5 in a catalogue starting at 1 is item 4. A
        // field outside the list falls back to the first entry.
        const int item = condition.Field - fields->GetFirstFieldIndex();
        fieldCombo->setCurrentIndex(item >= 0 && item < fieldCombo->count() ? item : 0);
    }
    FillOperatorCombo(fieldCombo, operatorCombo, fields);
    const int field = GetSelectedFieldIndex(fieldCombo, fields);
    const TFilterFieldType type =
        fields->IsValidField(field) ? fields->GetFieldType(field) : TFilterFieldType::ftString;
    {
        const QSignalBlocker blocker(operatorCombo);
        const QList<TFilterOperator> ops = TFilterCondition::GetOperatorsForFieldType(type);
        // The first operator stands unless the field's type offers the condition's own operator.
        operatorCombo->setCurrentIndex(operatorCombo->count() > 0 ? 0 : -1);
        const int position = ops.indexOf(condition.Operator);
        if (position >= 0 && position < operatorCombo->count())
            operatorCombo->setCurrentIndex(position);
    }
    // The condition was made while the field had another type, so its text may be no Boolean at
    // all. An "excludes" condition on such a field puts "false" in the value box, an "equals" one
    // "true".
    if (type == TFilterFieldType::ftBoolean && condition.FieldType != TFilterFieldType::ftBoolean)
    {
        // A negative condition on what is now a Boolean field reads as equals "false".
        const bool negative =
            condition.Operator == TFilterOperator::foExcludes || condition.Operator == TFilterOperator::foNotEquals;
        valueEdit->setText(negative ? QStringLiteral("false") : QStringLiteral("true"));
    }
    else
        valueEdit->setText(condition.Value);
    if (valueMaxEdit)
        valueMaxEdit->setText(condition.ValueMax);
    if (unitCombo)
        SelectUnit(unitCombo, condition.ValueUnit, fieldCombo, fields);
}

bool IsConditionInputValid(const QComboBox* fieldCombo, const QComboBox* operatorCombo, const QLineEdit* valueEdit,
                           const QLineEdit* valueMaxEdit, const IFilterFieldsProvider* fields)
{
    const int index = GetSelectedFieldIndex(fieldCombo, fields);
    if (index < 0 || !operatorCombo || operatorCombo->currentIndex() < 0 || !valueEdit)
        return false;
    const TFilterFieldType type = fields->GetFieldType(index);
    const QString value = valueEdit->text();
    if (value.trimmed().isEmpty() || !IsValidFilterValue(value, type))
        return false;
    // The second value counts only for "between", so text left in that box does not make other
    // operators invalid.
    if (valueMaxEdit && IsBetweenSelected(fieldCombo, operatorCombo, fields))
    {
        const QString max = valueMaxEdit->text();
        return !max.trimmed().isEmpty() && IsValidFilterValue(max, type);
    }
    return true;
}

void FillUnitCombo(QComboBox* unitCombo, const QComboBox* fieldCombo, const IFilterFieldsProvider* fields)
{
    if (!unitCombo || GetSelectedFieldIndex(fieldCombo, fields) < 0)
        return;
    const TFilterUnitCategory category = FilterUIHelpers::SelectedField(fieldCombo, fields).UnitCategory;
    const QSignalBlocker blocker(unitCombo);
    unitCombo->clear();
    unitCombo->addItems(GetUnitNamesForCategory(category));
    // The default unit is searched by name; if the category does not list it, the first unit is
    // taken, and an empty list gets no selection.
    const int preferred = unitCombo->findText(fields->GetDefaultUnitForCategory(category));
    unitCombo->setCurrentIndex(preferred >= 0 ? preferred : (unitCombo->count() > 0 ? 0 : -1));
}

void SelectUnit(QComboBox* unitCombo, const QString& unitName, const QComboBox* fieldCombo,
                const IFilterFieldsProvider* fields)
{
    if (!unitCombo)
        return;
    // Fills only an empty list; one that already has units is kept as it is.
    if (unitCombo->count() == 0)
        FillUnitCombo(unitCombo, fieldCombo, fields);
    // An empty or unknown unit name leaves the current selection, which after a fresh fill is the
    // default unit.
    if (unitName.isEmpty())
        return;
    for (int i = 0; i < unitCombo->count(); ++i)
        if (SameTextAscii(unitCombo->itemText(i), unitName))
        {
            unitCombo->setCurrentIndex(i);
            return;
        }
}

QString GetComboText(const QComboBox* combo)
{
    // With no entry selected the result is empty, even if an editable list holds typed text.
    return combo && combo->currentIndex() >= 0 ? combo->currentText() : QString();
}

// Swaps the value box and the Yes/No list according to the selected field. The value box keeps
// holding the value while hidden, so reading and validating need no Boolean case.
void UpdateBooleanEditor(const QComboBox* fieldCombo, QLineEdit* valueEdit, QComboBox* booleanCombo,
                         const IFilterFieldsProvider* fields)
{
    if (!IsBooleanFieldSelected(fieldCombo, fields))
    {
        booleanCombo->hide();
        valueEdit->show();
        return;
    }
    const QSignalBlocker blocker(booleanCombo);
    if (booleanCombo->count() == 0)
        booleanCombo->addItems({TLangChanger::T(QStringLiteral("Yes")), TLangChanger::T(QStringLiteral("No"))});
    // Text other than "false", such as a value left from a previous field, becomes "true", so the
    // hidden box and the list agree.
    const bool isFalse = SameTextAscii(valueEdit->text(), u"false");
    if (!isFalse)
        valueEdit->setText(QStringLiteral("true"));
    booleanCombo->setCurrentIndex(isFalse ? 1 : 0);
    valueEdit->hide();
    // Geometry is relative to the parent, so both editors must share one for the list to cover the
    // value box's place.
    booleanCombo->setGeometry(valueEdit->geometry());
    booleanCombo->show();
}

void BooleanComboToEdit(const QComboBox* booleanCombo, QLineEdit* valueEdit)
{
    // Position 1 is "No", as filled in UpdateBooleanEditor; no selection (-1) counts as "true".
    valueEdit->setText(booleanCombo->currentIndex() == 1 ? QStringLiteral("false") : QStringLiteral("true"));
}
