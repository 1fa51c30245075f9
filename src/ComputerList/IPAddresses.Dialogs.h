// Turns one of the machine's addresses into the host range of its subnet, asking the user which one
// when there are several.
#pragma once

#include "IPAddresses.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

struct TIPRangeResult
{
    QString StartIP;
    QString StopIP;
    bool Found = false;

    void Empty();
    bool IsValid() const;
    // "start - stop" when valid, else empty.
    QString ToString() const;
    // The lower and the higher address joined by "-" when valid, else empty.
    QString ToFormattedString() const;
};

class TdlgDetectLocalIPRange : public QDialog
{
    Q_OBJECT

public:
    explicit TdlgDetectLocalIPRange(QWidget* owner = nullptr);

    QComboBox* IPAddressList() const { return FIPAddressIndex; }

private:
    QLabel* FSelectLabel;
    QComboBox* FIPAddressIndex;
    QPushButton* FOK;
    QPushButton* FCancel;
};

// Lets the user pick one address; on OK the host range of its subnet. False on Cancel, for an empty
// list and when the range cannot be computed.
bool ShowDlgDetectLocalIPRange(const QList<TIPAddressInfo>& addresses, QString& startIP, QString& stopIP);

// The host range of the only local address, of the first one when onlyFirst, else of the one the user
// picks. Enumeration failures propagate.
TIPRangeResult DetectLocalIPRange(bool onlyFirst);
