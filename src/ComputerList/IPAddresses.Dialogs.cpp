/*
 * Finds the host range of one local subnet. DetectLocalIPRange fetches the local addresses and
 * either computes the range of the first one or hands the list to ShowDlgDetectLocalIPRange, which
 * shows one row per address and maps the chosen row back to its address. Both ways end in
 * GetSubnetHostRange, whose answer decides Found. A cancelled dialog and a range that cannot be
 * computed both come back as false, and the debug log tells them apart.
 */
#include "IPAddresses.Dialogs.h"

#include "Common.Format.h"
#include "LangChanger.Core.h"
#include "LangChanger.h"
#include "Logging.Logger.h"
#include "NetworkUtils.Winsock.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace IPAddressesDialogs
{
const QString LogCategory = QStringLiteral("IPAddresses");
}

using namespace IPAddressesDialogs;

void TIPRangeResult::Empty()
{
    StartIP.clear();
    StopIP.clear();
    Found = false;
}

bool TIPRangeResult::IsValid() const
{
    // Looks at the two texts alone: neither Found nor the form of the addresses is checked.
    return !StartIP.isEmpty() && !StopIP.isEmpty();
}

QString TIPRangeResult::ToString() const
{
    return IsValid() ? StartIP + QStringLiteral(" - ") + StopIP : QString();
}

QString TIPRangeResult::ToFormattedString() const
{
    return IsValid() ? FormatIPRange(StartIP, StopIP) : QString();
}

TdlgDetectLocalIPRange::TdlgDetectLocalIPRange(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("dlgDetectLocalIPRange"));
    // Captions are the English source texts; LocalizeForm translates them.
    setWindowTitle(TLangChanger::T(QStringLiteral("Local IP address")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // The widgets get the dialog as parent, so Qt deletes them with it and the raw pointers need
    // no cleanup.
    FSelectLabel = new QLabel(TLangChanger::T(QStringLiteral("Select IP address")), this);
    FSelectLabel->setObjectName(QStringLiteral("lblSelectIPAddress"));
    FIPAddressIndex = new QComboBox(this);
    FIPAddressIndex->setObjectName(QStringLiteral("cmbIPAddressIndex"));
    FIPAddressIndex->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    FSelectLabel->setBuddy(FIPAddressIndex);
    FOK = new QPushButton(TLangChanger::T(QStringLiteral("OK")), this);
    FOK->setObjectName(QStringLiteral("btnOK"));
    FOK->setDefault(true);
    FCancel = new QPushButton(TLangChanger::T(QStringLiteral("Cancel")), this);
    FCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(FOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FOK);
    buttons->addWidget(FCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FSelectLabel);
    layout->addWidget(FIPAddressIndex);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // Ties the window to its size hint: it widens with the combo box when addresses are added
    // after construction, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool ShowDlgDetectLocalIPRange(const QList<TIPAddressInfo>& addresses, QString& startIP, QString& stopIP)
{
    if (addresses.isEmpty())
    {
        LogDebug(LogCategory, QStringLiteral("ShowDlgDetectLocalIPRange called with empty address list"));
        return false;
    }
    // With no active window the parent is null and the dialog opens as a window of its own.
    TdlgDetectLocalIPRange dialog(QApplication::activeWindow());
    LocalizeForm(&dialog);
    QComboBox* list = dialog.IPAddressList();
    const QString lineFormat = TLangChanger::T(QStringLiteral("%s (%s)"));
    // Rows must stay in the order of the list, because the chosen row number is used below as an
    // index into addresses. Sorting the combo box would pick the wrong subnet.
    for (const TIPAddressInfo& address : addresses)
        list->addItem(Format(lineFormat, {address.IPAddress, address.AdapterName}));
    list->setCurrentIndex(0);
    LogDebug(LogCategory, QStringLiteral("Showing IP range selection dialog with %d options"),
             {static_cast<int>(addresses.size())});

    if (dialog.exec() != QDialog::Accepted)
    {
        LogDebug(LogCategory, QStringLiteral("User cancelled IP range selection dialog"));
        return false;
    }
    const int selected = list->currentIndex();
    // A combo box without a current row reports -1, which must not reach addresses.at.
    if (selected < 0 || selected >= addresses.size())
        return false;
    // Cleared only after OK, so an empty list or a cancelled dialog leaves the caller's texts as
    // they were.
    startIP.clear();
    stopIP.clear();
    const TIPAddressInfo& chosen = addresses.at(selected);
    if (!GetSubnetHostRange(chosen.IPAddress, chosen.IPMask, startIP, stopIP))
    {
        LogDebug(LogCategory, QStringLiteral("Failed to calculate IP range for selected adapter"));
        return false;
    }
    LogDebug(LogCategory, QStringLiteral("User selected IP range: %s - %s"), {startIP, stopIP});
    return true;
}

TIPRangeResult DetectLocalIPRange(bool onlyFirst)
{
    LogDebug(LogCategory, QStringLiteral("Detecting local IP range (OnlyFirst=%s)..."),
             {onlyFirst ? QStringLiteral("True") : QStringLiteral("False")});
    TIPRangeResult result;
    result.Empty();
    const std::unique_ptr<TIPAddressEnumerator> addresses = GetLocalIPAddresses();
    if (addresses->IsEmpty())
    {
        LogDebug(LogCategory, QStringLiteral("No network adapters found"));
    }
    else if (addresses->Count() == 1 || onlyFirst)
    {
        // The reference points into the enumerator's own list, which lives until this function
        // returns.
        const TIPAddressInfo& first = addresses->GetItem(0);
        result.Found = GetSubnetHostRange(first.IPAddress, first.IPMask, result.StartIP, result.StopIP);
        if (result.Found)
            LogDebug(LogCategory, QStringLiteral("Detected IP range from first adapter: %s - %s"),
                     {result.StartIP, result.StopIP});
        else
            LogDebug(LogCategory, QStringLiteral("Failed to calculate IP range from first adapter"));
    }
    else
    {
        // After a cancelled dialog the result still holds the empty texts it started with, so
        // IsValid and Found agree.
        result.Found = ShowDlgDetectLocalIPRange(addresses->Addresses(), result.StartIP, result.StopIP);
    }
    return result;
}

#include "moc_IPAddresses.Dialogs.cpp"
