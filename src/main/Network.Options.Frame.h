// The Network page of the Preferences dialog: how server reachability is checked (none, ICMP ping or a
// TCP connect to a port) and its time-out, and whether directory details are looked up.
#pragma once

#include "Directory.Types.h"
#include "General.Options.h"

#include <QWidget>

class QCheckBox;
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
    // The check box is enabled only while directory answers can be had (domain member or answers handed in).
    void LoadFromOptions(const TDirectoryOptions& options);
    void SaveToOptions(TDirectoryOptions& options) const;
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
    QGroupBox* FDirectory;
    QCheckBox* FAccountDetails;
};
