// The "Summary cards" page of the Preferences dialog: for each list which cards are shown, in which
// order, with which thresholds and at which card size. It edits a copy of the card options one list at a
// time; edits of every list are kept while the user switches lists.
#pragma once

#include "WTS.KPI.Options.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class TGraphKPICardsPage;
class TSettingsTableFrame;

class TWTSKPIOptionsFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TWTSKPIOptionsFrame(QWidget* owner = nullptr);
    ~TWTSKPIOptionsFrame() override;

    void LoadFromOptions(const TWTSKPIOptions& options);
    void SaveToOptions(TWTSKPIOptions& options);

    TSettingsTableFrame* Table() const { return FTable; }
    QComboBox* ScopeCombo() const { return FcbScope; }
    QComboBox* SizeCombo() const { return FcbSize; }
    QPushButton* RestoreAllButton() const { return FbtnRestoreAll; }

private:
    void cbScopeChange();
    void btnRestoreAllClick();
    void LoadPage();

    QLabel* FlblScope;
    QComboBox* FcbScope;
    QLabel* FlblSize;
    QComboBox* FcbSize;
    TSettingsTableFrame* FTable;
    QPushButton* FbtnRestoreAll;
    TWTSKPIOptions FOptions;
    TWTSKPIScope FScope = TWTSKPIScope::ksServers;
    std::unique_ptr<TGraphKPICardsPage> FPage;
    bool FLoading = false;
};
