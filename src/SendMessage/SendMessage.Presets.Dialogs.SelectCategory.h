// The dialog that chooses one category from a list of names.
#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;

class TDlgSelectCategory : public QDialog
{
public:
    explicit TDlgSelectCategory(QWidget* owner = nullptr);

    void SetPrompt(const QString& prompt);
    void SetNames(const QStringList& names);
    int SelectedIndex() const;
    // An index outside the list is ignored.
    void SetSelectedIndex(int index);

private:
    QLabel* lblPrompt;
    QComboBox* cmbCategories;
};

// Selects index when it lies in the list, else the first name; OK stores the chosen index and answers true.
bool ExecuteSelectCategoryDialog(const QString& caption, const QString& prompt, const QStringList& names, int& index);
