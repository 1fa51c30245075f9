// The Network page of the Preferences dialog: how server reachability is checked (none, ICMP ping or a
// TCP connect to a port) and its time-out.
#pragma once

#include "General.Options.h"

#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

class TNetworkOptionsFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TNetworkOptionsFrame(QWidget* parent = nullptr);

    void LoadFromOptions(const TGeneralOptions& options);
    // Fields without a control keep their values; a port that is not a number saves as 139.
    void SaveToOptions(TGeneralOptions& options) const;
    // True with an empty message, or false with the translated reason.
    bool Validate(QString& message) const;

private:
    void rbCheckStateClick();
    void UpdateControls();

    QGroupBox* FCheckState;
    QRadioButton* FCheckStateNone;
    QRadioButton* FCheckStatePing;
    QRadioButton* FCheckStateTCPConnect;
    QLineEdit* FDefaultTCPPort;
    QLabel* FDefaultTimeoutLabel;
    QSpinBox* FDefaultTimeout;
};
