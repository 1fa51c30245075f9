// The editors of one filter condition, shared by the builder's rows and the quick-condition popup: a field
// list, an operator list, a value box, a second value box for "between", a unit list and a Yes/No list that
// stands in for the value box on Boolean fields. A Boolean value always stays "true" or "false" in the value box.
#pragma once

#include "Filter.Fields.Base.h"

class QComboBox;
class QLineEdit;

int GetSelectedFieldIndex(const QComboBox* fieldCombo, const IFilterFieldsProvider* fields);
void FillFieldCombo(QComboBox* fieldCombo, const IFilterFieldsProvider* fields);
void FillOperatorCombo(const QComboBox* fieldCombo, QComboBox* operatorCombo, const IFilterFieldsProvider* fields);
bool IsBetweenSelected(const QComboBox* fieldCombo, const QComboBox* operatorCombo,
                       const IFilterFieldsProvider* fields);
QString GetSelectedFieldUnit(const QComboBox* fieldCombo, const IFilterFieldsProvider* fields);
bool SelectedFieldHasUnits(const QComboBox* fieldCombo, const IFilterFieldsProvider* fields);
bool IsBooleanFieldSelected(const QComboBox* fieldCombo, const IFilterFieldsProvider* fields);

// An empty condition when no operator or no valid field is selected. The unit counts only while its list is
// shown (a field without units hides it).
TFilterCondition ReadConditionFromEditors(const QComboBox* fieldCombo, const QComboBox* operatorCombo,
                                          const QLineEdit* valueEdit, const QLineEdit* valueMaxEdit,
                                          const IFilterFieldsProvider* fields, const QComboBox* unitCombo);
void WriteConditionToEditors(const TFilterCondition& condition, QComboBox* fieldCombo, QComboBox* operatorCombo,
                             QLineEdit* valueEdit, QLineEdit* valueMaxEdit, const IFilterFieldsProvider* fields,
                             QComboBox* unitCombo);
bool IsConditionInputValid(const QComboBox* fieldCombo, const QComboBox* operatorCombo, const QLineEdit* valueEdit,
                           const QLineEdit* valueMaxEdit, const IFilterFieldsProvider* fields);

// The units of the selected field's category, with the catalogue's default unit selected.
void FillUnitCombo(QComboBox* unitCombo, const QComboBox* fieldCombo, const IFilterFieldsProvider* fields);
void SelectUnit(QComboBox* unitCombo, const QString& unitName, const QComboBox* fieldCombo,
                const IFilterFieldsProvider* fields);
QString GetComboText(const QComboBox* combo);

void UpdateBooleanEditor(const QComboBox* fieldCombo, QLineEdit* valueEdit, QComboBox* booleanCombo,
                         const IFilterFieldsProvider* fields);
void BooleanComboToEdit(const QComboBox* booleanCombo, QLineEdit* valueEdit);
