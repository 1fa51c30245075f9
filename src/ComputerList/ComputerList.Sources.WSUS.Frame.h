// Options of the update-services source: the database connection string and the contact age.
#pragma once

#include "ComputerList.Sources.FrameBase.h"

class QAction;
class QIcon;
class TNamedImageList;

class TWSUSSourceFrame : public TSourceFrameBase
{
    Q_OBJECT

public:
    explicit TWSUSSourceFrame(QWidget* owner = nullptr);

    void ApplyToSource(TComputerSourceBase& source) const override;
    // A connection string is needed.
    bool Validate() const override;
    // Shows the help button at the right end of the connection-string edit with this icon.
    void SetImages(const QIcon& helpIcon);

private:
    void edtConnectionStringRightButtonClick();

    QLineEdit* FConnectionString;
    QLineEdit* FLastContactDays;
    QAction* FHelpButton;
};
