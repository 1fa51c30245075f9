/*
 * Builds a preferences page in code and moves the update mode and check frequency between its
 * controls and an options record. LoadFromOptions fills the controls and SaveToOptions reads them
 * back; storing the record is left to the caller. The version and time labels come from elsewhere:
 * UpdateVersionInfo reads them afresh from the version function and the process-wide update
 * manager. Loading a record or clicking a mode button ends in UpdateEnabling and
 * UpdateVersionInfo, because both depend on whether the Manual button is checked.
 */
#include "AutoUpdate.Options.Frame.h"

#include "AutoUpdate.Dialog.h"
#include "Common.VersionInfo.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace AutoUpdateOptionsFrame
{
QString T(const char* text)
{
    return TLangChanger::T(QString::fromUtf8(text));
}

// Does not test for 0, which stands for "no date"; callers sort that out first and show a word
// instead.
QString DateTimeText(TDateTime value)
{
    return LocalDateTimeText(DateTimeToQDateTime(value));
}
} // namespace AutoUpdateOptionsFrame

using namespace AutoUpdateOptionsFrame;

TAutoUpdateOptionsFrame::TAutoUpdateOptionsFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AutoUpdateOptionsFrame"));
    auto* mode = new QGroupBox(T("Update mode"), this);
    mode->setObjectName(QStringLiteral("grpUpdateMode"));
    rbAutomatic = new QRadioButton(T("Download and install updates automatically"), mode);
    rbAutomatic->setObjectName(QStringLiteral("rbAutomatic"));
    rbDownload = new QRadioButton(T("Download automatically, ask before installing"), mode);
    rbDownload->setObjectName(QStringLiteral("rbDownload"));
    // With one mode checked from the start, a page that was never loaded reports Download and not
    // the Manual fallback of GetUpdateMode.
    rbDownload->setChecked(true);
    rbNotify = new QRadioButton(T("Only show a notification when an update is available"), mode);
    rbNotify->setObjectName(QStringLiteral("rbNotify"));
    rbManual = new QRadioButton(T("Never check automatically"), mode);
    rbManual->setObjectName(QStringLiteral("rbManual"));
    pnlCheckFrequency = new QWidget(mode);
    pnlCheckFrequency->setObjectName(QStringLiteral("pnlCheckFrequency"));
    lblCheckFrequency = new QLabel(T("Check frequency"), pnlCheckFrequency);
    cmbCheckFrequency = new QComboBox(pnlCheckFrequency);
    cmbCheckFrequency->setObjectName(QStringLiteral("cmbCheckFrequency"));
    // The item index is the frequency's ordinal.
    cmbCheckFrequency->addItems({T("On startup"), T("Daily"), T("Weekly"), T("Monthly")});
    cmbCheckFrequency->setCurrentIndex(int(TCheckFrequency::cfWeekly));
    auto* frequencyRow = new QHBoxLayout(pnlCheckFrequency);
    frequencyRow->setContentsMargins(0, 4, 0, 0);
    frequencyRow->addWidget(lblCheckFrequency);
    frequencyRow->addWidget(cmbCheckFrequency);
    frequencyRow->addStretch(1);
    auto* modeLayout = new QVBoxLayout(mode);
    for (QRadioButton* radio : {rbAutomatic, rbDownload, rbNotify, rbManual})
    {
        modeLayout->addWidget(radio);
        // clicked is emitted for a user's click but not for setChecked, so LoadFromOptions does
        // not reach this handler and has to refresh the page itself. The buttons share one parent,
        // which makes Qt keep them mutually exclusive.
        connect(radio, &QRadioButton::clicked, this, [this] { rbUpdateModeClick(); });
    }
    modeLayout->addWidget(pnlCheckFrequency);

    auto* version = new QGroupBox(T("Version"), this);
    version->setObjectName(QStringLiteral("grpVersion"));
    auto* grid = new QGridLayout(version);
    lblCurrentVersionInfo = new QLabel(version);
    lblCurrentVersionInfo->setObjectName(QStringLiteral("lblCurrentVersionInfo"));
    lblLastCheckInfo = new QLabel(version);
    lblLastCheckInfo->setObjectName(QStringLiteral("lblLastCheckInfo"));
    lblNextCheckInfo = new QLabel(version);
    lblNextCheckInfo->setObjectName(QStringLiteral("lblNextCheckInfo"));
    btnCheckNow = new QPushButton(T("Check now"), version);
    btnCheckNow->setObjectName(QStringLiteral("btnCheckNow"));
    grid->addWidget(new QLabel(T("Current version"), version), 0, 0);
    grid->addWidget(lblCurrentVersionInfo, 0, 1);
    grid->addWidget(new QLabel(T("Last check"), version), 1, 0);
    grid->addWidget(lblLastCheckInfo, 1, 1);
    grid->addWidget(new QLabel(T("Next check"), version), 2, 0);
    grid->addWidget(lblNextCheckInfo, 2, 1);
    grid->addWidget(btnCheckNow, 2, 2);
    grid->setColumnStretch(1, 1);
    connect(btnCheckNow, &QPushButton::clicked, this, [this] { btnCheckNowClick(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(mode);
    layout->addWidget(version);
    layout->addStretch(1);
    // These two calls come last because they use the radio buttons, the frequency panel and the
    // labels created above.
    UpdateEnabling();
    UpdateVersionInfo();
}

void TAutoUpdateOptionsFrame::LoadFromOptions(const TAutoUpdateOptions& options)
{
    // A mode outside the four cases matches nothing and leaves the previously checked button as it
    // was.
    switch (options.UpdateMode)
    {
    case TUpdateMode::umAutomatic:
        rbAutomatic->setChecked(true);
        break;
    case TUpdateMode::umDownload:
        rbDownload->setChecked(true);
        break;
    case TUpdateMode::umNotify:
        rbNotify->setChecked(true);
        break;
    case TUpdateMode::umManual:
        rbManual->setChecked(true);
        break;
    }
    const int index = int(options.CheckFrequency);
    // An ordinal outside 0 to 3 clears the selection. GetCheckFrequency then passes -1 to
    // CheckFrequencyFromOrdinal and gets Weekly, so saving the page afterwards writes Weekly.
    cmbCheckFrequency->setCurrentIndex(index >= 0 && index <= 3 ? index : -1);
    UpdateEnabling();
    UpdateVersionInfo();
}

void TAutoUpdateOptionsFrame::SaveToOptions(TAutoUpdateOptions& options) const
{
    options.UpdateMode = GetUpdateMode();
    options.CheckFrequency = GetCheckFrequency();
}

TUpdateMode TAutoUpdateOptionsFrame::GetUpdateMode() const
{
    if (rbAutomatic->isChecked())
        return TUpdateMode::umAutomatic;
    if (rbDownload->isChecked())
        return TUpdateMode::umDownload;
    if (rbNotify->isChecked())
        return TUpdateMode::umNotify;
    // Manual is what remains when none of the other three is checked, so its own button is not
    // tested.
    return TUpdateMode::umManual;
}

TCheckFrequency TAutoUpdateOptionsFrame::GetCheckFrequency() const
{
    return CheckFrequencyFromOrdinal(cmbCheckFrequency->currentIndex());
}

void TAutoUpdateOptionsFrame::UpdateEnabling()
{
    const bool automatic = !rbManual->isChecked();
    // Disabling the panel greys its children too, but the label and the box are also switched
    // explicitly. A widget disabled by its own call stays disabled when its parent is enabled, so
    // all three must be switched together.
    pnlCheckFrequency->setEnabled(automatic);
    lblCheckFrequency->setEnabled(automatic);
    cmbCheckFrequency->setEnabled(automatic);
}

void TAutoUpdateOptionsFrame::UpdateVersionInfo()
{
    lblCurrentVersionInfo->setText(GetFileVersionString());
    TAutoUpdateManager& manager = AutoUpdateManager();
    const TDateTime last = manager.LastCheckDate();
    // A last-check date of 0 means that no check has been recorded.
    lblLastCheckInfo->setText(last > 0 ? DateTimeText(last) : T("Never"));
    // The Manual choice is read from the page, so the label follows a click before anything is
    // saved. The date below comes from the manager, which is not given the page's unsaved mode or
    // frequency.
    if (rbManual->isChecked())
        lblNextCheckInfo->setText(T("Manual"));
    else
    {
        const TDateTime next = manager.NextCheckDate();
        lblNextCheckInfo->setText(next > 0 ? DateTimeText(next) : T("On next startup"));
    }
}

void TAutoUpdateOptionsFrame::rbUpdateModeClick()
{
    UpdateEnabling();
    UpdateVersionInfo();
}

void TAutoUpdateOptionsFrame::btnCheckNowClick()
{
    ShowCheckForUpdatesDialog(this);
    // Reads the times again once the dialog call returns, so that a check made in the meantime
    // shows up.
    UpdateVersionInfo();
}
