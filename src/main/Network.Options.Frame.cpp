/*
 * Edits two groups of program settings on one page: how a server's state is verified, with its
 * port and timeout, and whether directory details are shown. Each group has its own pair of load
 * and save overloads, so either options structure can be handled without the other. Values live
 * only in the controls between loading and saving. Validate reads the controls without changing
 * them, and saving does not call it, so a caller that wants bad input refused has to run it first.
 */
#include "Network.Options.Frame.h"

#include "Directory.Manager.h"
#include "LangChanger.Core.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace NetworkOptionsFrameUnit
{
// Returns the pointer it was given with its type kept, so a control can be created, named and
// stored in one expression.
template <typename TControl> TControl* NetworkNamed(TControl* control, const char* name)
{
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// The port field's text as a decimal integer; false for anything else.
bool PortNumber(const QString& text, int& port)
{
    bool ok = false;
    // Spaces around the number are accepted: " 445 " gives 445, while "44x" gives false and leaves
    // port at 0. The range is not tested here, so "70000" also succeeds.
    port = text.trimmed().toInt(&ok, 10);
    return ok;
}
} // namespace NetworkOptionsFrameUnit

using namespace NetworkOptionsFrameUnit;

TNetworkOptionsFrame::TNetworkOptionsFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NetworkOptionsFrame"));
    // Captions are the English source texts; the hosting dialog translates the page.
    FCheckState = NetworkNamed(new QGroupBox(QStringLiteral("Server state verification"), this), "gbCheckState");
    // The three buttons share the group box as parent, which makes them exclusive: checking one
    // clears the others.
    FCheckStateNone =
        NetworkNamed(new QRadioButton(QStringLiteral("Don't check server state"), FCheckState), "rbCheckStateNone");
    FCheckStatePing = NetworkNamed(new QRadioButton(QStringLiteral("ICMP ping"), FCheckState), "rbCheckStatePing");
    FCheckStateTCPConnect =
        NetworkNamed(new QRadioButton(QStringLiteral("TCP connect to port"), FCheckState), "rbCheckStateTCPConnect");
    FDefaultTCPPort = NetworkNamed(new QLineEdit(QStringLiteral("139"), FCheckState), "edDefaultTCPPort");
    FDefaultTimeoutLabel =
        NetworkNamed(new QLabel(QStringLiteral("Default timeout in ms"), FCheckState), "lblDefaultTimeout");
    FDefaultTimeout = NetworkNamed(new QSpinBox(FCheckState), "edDefaultTimeout");
    FDefaultTimeout->setRange(0, 60000);
    FDefaultTimeoutLabel->setBuddy(FDefaultTimeout);
    // The clicked signal comes from the user and not from setChecked, so code that checks a button
    // must call UpdateControls itself.
    for (QRadioButton* button : {FCheckStateNone, FCheckStatePing, FCheckStateTCPConnect})
        connect(button, &QRadioButton::clicked, this, [this] { rbCheckStateClick(); });

    auto* grid = new QGridLayout(FCheckState);
    grid->addWidget(FCheckStateNone, 0, 0, 1, 2);
    grid->addWidget(FCheckStatePing, 1, 0, 1, 2);
    grid->addWidget(FCheckStateTCPConnect, 2, 0);
    grid->addWidget(FDefaultTCPPort, 2, 1);
    grid->addWidget(FDefaultTimeoutLabel, 3, 0);
    grid->addWidget(FDefaultTimeout, 3, 1);
    // The empty third column takes the spare width, which keeps the fields next to their captions.
    grid->setColumnStretch(2, 1);

    FDirectory = NetworkNamed(new QGroupBox(QStringLiteral("Active Directory"), this), "gbDirectory");
    FAccountDetails =
        NetworkNamed(new QCheckBox(QStringLiteral("Show Active Directory details in the inspector"), FDirectory),
                     "cbAccountDetails");
    auto* directoryLayout = new QVBoxLayout(FDirectory);
    directoryLayout->addWidget(FAccountDetails);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FCheckState);
    layout->addWidget(FDirectory);
    layout->addStretch(1);
    // No button is checked yet, so the port and timeout start disabled.
    UpdateControls();
}

void TNetworkOptionsFrame::LoadFromOptions(const TGeneralOptions& options)
{
    switch (options.CheckState)
    {
    case TCheckStateType::cstNone:
        FCheckStateNone->setChecked(true);
        break;
    case TCheckStateType::cstPing:
        FCheckStatePing->setChecked(true);
        break;
    case TCheckStateType::cstTCPConnect:
        FCheckStateTCPConnect->setChecked(true);
        break;
    }
    // The range is set before the value because the spin box clamps what it is given: a stored 0
    // shows as 1, and 90000 as 60000.
    FDefaultTimeout->setRange(1, 60000);
    FDefaultTimeout->setValue(options.CheckTimeout);
    FDefaultTCPPort->setText(QString::number(options.CheckTCPPort));
    UpdateControls();
}

void TNetworkOptionsFrame::SaveToOptions(TGeneralOptions& options) const
{
    // With no button checked, the caller's CheckState stays as it was.
    if (FCheckStateNone->isChecked())
        options.CheckState = TCheckStateType::cstNone;
    else if (FCheckStatePing->isChecked())
        options.CheckState = TCheckStateType::cstPing;
    else if (FCheckStateTCPConnect->isChecked())
        options.CheckState = TCheckStateType::cstTCPConnect;
    options.CheckTimeout = FDefaultTimeout->value();
    int port = 0;
    // Text that is not a number is stored as 139. This matters when TCP is not selected, since
    // Validate then ignores the port field.
    options.CheckTCPPort = PortNumber(FDefaultTCPPort->text(), port) ? port : 139;
}

bool TNetworkOptionsFrame::Validate(QString& message) const
{
    message.clear();
    const bool ping = FCheckStatePing->isChecked();
    const bool tcp = FCheckStateTCPConnect->isChecked();
    // The timeout can still be 0 before the first load, because the constructor's range starts
    // there.
    if ((ping || tcp) && FDefaultTimeout->value() <= 0)
    {
        message = TLangChanger::T(QStringLiteral("Enter a valid timeout value greater than 0."));
        return false;
    }
    int port = 0;
    // The port is compared only after it has parsed; "0" and "65536" are both refused.
    if (tcp && (!PortNumber(FDefaultTCPPort->text(), port) || port < 1 || port > 65535))
    {
        message = TLangChanger::T(QStringLiteral("Enter a valid TCP port (1-65535)."));
        return false;
    }
    return true;
}

void TNetworkOptionsFrame::rbCheckStateClick()
{
    UpdateControls();
}

void TNetworkOptionsFrame::UpdateControls()
{
    // Disabling a field keeps its content, so a port or timeout the chosen mode does not use is
    // still saved.
    const bool tcp = FCheckStateTCPConnect->isChecked();
    const bool timed = FCheckStatePing->isChecked() || tcp;
    FDefaultTimeoutLabel->setEnabled(timed);
    FDefaultTimeout->setEnabled(timed);
    FDefaultTCPPort->setEnabled(tcp);
}

void TNetworkOptionsFrame::LoadFromOptions(const TDirectoryOptions& options)
{
    FAccountDetails->setChecked(options.Enabled);
    // Only the enabled state depends on the directory being available; the stored choice stays
    // visible and is saved back unchanged when the box is disabled.
    FAccountDetails->setEnabled(GetDirectoryManager().Available());
}

void TNetworkOptionsFrame::SaveToOptions(TDirectoryOptions& options) const
{
    options.Enabled = FAccountDetails->isChecked();
}

#include "moc_Network.Options.Frame.cpp"
