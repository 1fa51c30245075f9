// The About dialog: name, version, build date, copyright, the vendor's website and the system line, with
// "Copy info" (Ctrl+C) putting all of it on the clipboard as plain text.
#pragma once

#include "AboutBox.Providers.h"

#include <QDialog>

#include <memory>

class QAction;
class QLabel;
class QPushButton;

class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* owner = nullptr);
    // Null providers are replaced by the defaults.
    TAboutBox(QWidget* owner, std::shared_ptr<IProductProvider> productProvider,
              std::shared_ptr<ISystemProvider> systemProvider);

    // Nine lines, each ended by CR LF.
    QString BuildInfoText() const;
    void actCopyInfoExecute();
    const TProductInfo& ProductInfo() const { return FProductInfo; }
    const TAboutSystemInfo& SystemInfo() const { return FSystemInfo; }

    QLabel* lblProductName;
    QLabel* lblVersion;
    QLabel* lblBuildDate;
    QLabel* lblCopyright;
    QLabel* lnkWebsite;
    QLabel* lblSystemInfo;
    QPushButton* btnCopyInfo;
    QPushButton* btnClose;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void LoadProductInfo();
    void LoadSystemInfo();
    QString BuildDateText() const;
    void OpenURL(const QString& url);

    std::shared_ptr<IProductProvider> FProductProvider;
    std::shared_ptr<ISystemProvider> FSystemProvider;
    TProductInfo FProductInfo;
    TAboutSystemInfo FSystemInfo;
    QLabel* imgIcon;
    QLabel* imgWebsite;
    QAction* actCopyInfo;
};

// Shows the About box modally over the main window.
void ShowAboutBox(QWidget* owner = nullptr);
