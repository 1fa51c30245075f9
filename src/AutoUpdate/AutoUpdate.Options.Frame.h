// The Preferences page "Software updates": update mode and check frequency, the running version, the
// times of the last and the next check, and "Check now".
#pragma once

#include "AutoUpdate.Manager.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TAutoUpdateOptionsFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TAutoUpdateOptionsFrame(QWidget* parent = nullptr);

    void LoadFromOptions(const TAutoUpdateOptions& options);
    // Mode and frequency only; the other fields stay.
    void SaveToOptions(TAutoUpdateOptions& options) const;
    TUpdateMode GetUpdateMode() const;
    TCheckFrequency GetCheckFrequency() const;
    void UpdateVersionInfo();

    QRadioButton* rbAutomatic;
    QRadioButton* rbDownload;
    QRadioButton* rbNotify;
    QRadioButton* rbManual;
    QWidget* pnlCheckFrequency;
    QLabel* lblCheckFrequency;
    QComboBox* cmbCheckFrequency;
    QLabel* lblCurrentVersionInfo;
    QLabel* lblLastCheckInfo;
    QLabel* lblNextCheckInfo;
    QPushButton* btnCheckNow;

private:
    void rbUpdateModeClick();
    void btnCheckNowClick();
    void UpdateEnabling();
};
