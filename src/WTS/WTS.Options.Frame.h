// The "Terminal Services" page of the Preferences dialog: refresh, connection and idle options of the
// live view, the chart behaviour of the live lists, and a tab the dialog fills with the summary-card
// settings.
#pragma once

#include "Graph.WTSOptions.h"
#include "WTS.Options.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

class TWTSOptionsFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TWTSOptionsFrame(QWidget* parent = nullptr);

    void LoadFromOptions(const TWTSOptions& options);
    // Thread count, idle-action times and shadow defaults are left as they were.
    void SaveToOptions(TWTSOptions& options) const;
    void LoadFromOptions(const TWTSGraphOptions& options);
    void SaveToOptions(TWTSGraphOptions& options) const;
    // The first failing check's translated message and false; true and an empty message otherwise.
    bool Validate(QString& message) const;

    QTabWidget* PageControl() const { return FPages; }
    // The "Summary cards" tab, empty: the Preferences dialog places the card settings there.
    QWidget* SummaryCardsSheet() const { return FSummaryCards; }

private:
    QTabWidget* FPages;
    QWidget* FSummaryCards;
    QSpinBox* FEdAutoRefreshInterval;
    QSpinBox* FEdOperationTimeout;
    QCheckBox* FCbConnectWithAdmin;
    QCheckBox* FCbConnectWithMultimon;
    QLineEdit* FEdConnectExtraParams;
    QLineEdit* FEdShadowExtraParams;
    QSpinBox* FEdIdlePeriod;
    QCheckBox* FChkAutoCheckUsers;
    QCheckBox* FChkCollectUncheckedUserData;
    QCheckBox* FChkCollectUncheckedProcessData;
    QCheckBox* FChkMultiRowTabs;
    QCheckBox* FChkShowSeriesIcon;
};
