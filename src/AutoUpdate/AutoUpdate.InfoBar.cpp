/*
 * Lays out a strip with a message, a version label and two buttons, and keeps it at the right end
 * of a parent window. Show stores the version, sizes the children from their hints and then places
 * the strip; layout has to come first because placement needs the width it computes. An event
 * filter watches the parent for resizing and the version label for clicks, which open the release
 * page. The buttons hide the strip and pass the choice on through the two callbacks.
 */
#include "AutoUpdate.InfoBar.h"

#include "AutoUpdate.Manager.h"
#include "Common.DpiUtils.h"
#include "Common.Format.h"
#include "Common.VersionInfo.h"
#include "LangChanger.Core.h"

#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QUrl>

namespace AutoUpdateInfoBar
{
constexpr int DefaultHeight = 32;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 24;
} // namespace AutoUpdateInfoBar

using namespace AutoUpdateInfoBar;

TUpdateInfoBar::TUpdateInfoBar(QWidget* form) : QFrame(form), FParentForm(form)
{
    setObjectName(QStringLiteral("pnlUpdateInfoBar"));
    hide();
    setFrameShape(QFrame::NoFrame);
    FLabelMessage = new QLabel(TLangChanger::T(QStringLiteral("A new version is available")), this);
    FLabelMessage->setObjectName(QStringLiteral("lblUpdateMessage"));
    FLabelProductVersion = new QLabel(this);
    FLabelProductVersion->setObjectName(QStringLiteral("lblUpdateProductVersion"));
    FLabelProductVersion->setCursor(Qt::PointingHandCursor);
    // The version comes from the release service: shown as text, never as markup.
    FLabelProductVersion->setTextFormat(Qt::PlainText);
    QFont linkFont = FLabelProductVersion->font();
    linkFont.setUnderline(true);
    FLabelProductVersion->setFont(linkFont);
    QPalette linkPalette = FLabelProductVersion->palette();
    // Underline and link colour make a plain-text label look like a link. Plain text emits no link
    // signal, so the click is caught in eventFilter instead.
    linkPalette.setColor(QPalette::WindowText, palette().color(QPalette::Link));
    FLabelProductVersion->setPalette(linkPalette);
    FLabelProductVersion->installEventFilter(this);
    FBtnUpdate = new QPushButton(TLangChanger::T(QStringLiteral("Update")), this);
    FBtnUpdate->setObjectName(QStringLiteral("btnUpdateInfoBarUpdate"));
    FBtnDismiss = new QPushButton(TLangChanger::T(QStringLiteral("Dismiss")), this);
    FBtnDismiss->setObjectName(QStringLiteral("btnUpdateInfoBarDismiss"));
    connect(FBtnUpdate, &QPushButton::clicked, this,
            [this]
            {
                // Hidden before the callback runs, so the strip is already gone if the callback
                // opens a dialog and blocks there.
                Hide();
                if (OnUpdateClick)
                    OnUpdateClick();
            });
    connect(FBtnDismiss, &QPushButton::clicked, this,
            [this]
            {
                Hide();
                if (OnDismissClick)
                    OnDismissClick();
            });
    // Resize events of the form reach eventFilter this way. Qt drops the filter by itself when the
    // strip is destroyed.
    if (form)
        form->installEventFilter(this);
}

int TUpdateInfoBar::Dip(int value) const
{
    return ScaleFromDesign(value, LogicalPixelsPerInch());
}

// Takes the first visible toolbar among the form's direct children, then the visible menu row.
// Null means neither exists, and the callers fall back to the default height and to y = 0.
QWidget* TUpdateInfoBar::FindTopRow() const
{
    if (!FParentForm)
        return nullptr;
    for (QObject* child : FParentForm->children())
        if (auto* toolBar = qobject_cast<QToolBar*>(child); toolBar && toolBar->isVisible())
            return toolBar;
    // A main window's menu row is its top row.
    if (auto* mainWindow = qobject_cast<QMainWindow*>(FParentForm.data()))
        if (QWidget* menu = mainWindow->menuWidget(); menu && menu->isVisible())
            return menu;
    return nullptr;
}

int TUpdateInfoBar::ContentWidth() const
{
    return FContentWidth;
}

QString TUpdateInfoBar::ReleasePageUrl() const
{
    return Format(QStringLiteral("%s%s?product=%s&version=%s"),
                  {AutoUpdateManager().GetOptions().ServiceURL, QStringLiteral("/action/releases/"), GetInternalName(),
                   FVersion});
}

void TUpdateInfoBar::LayoutContent()
{
    const QWidget* row = FindTopRow();
    const int height = row ? row->height() : Dip(DefaultHeight);
    const QSize message = FLabelMessage->sizeHint();
    const QSize version = FLabelProductVersion->sizeHint();
    // Both buttons get the same width: the scaled minimum, or the wider caption if a translation
    // needs more room.
    const int buttonWidth =
        std::max(Dip(ButtonWidth), std::max(FBtnUpdate->sizeHint().width(), FBtnDismiss->sizeHint().width()));
    // Limits the buttons to the row: at a scale of 1, a row 20 pixels high gives buttons of 20,
    // not 24.
    const int buttonHeight = std::min(height, Dip(ButtonHeight));
    int x = Dip(12);
    FLabelMessage->setGeometry(x, (height - message.height()) / 2, message.width(), message.height());
    x += message.width() + Dip(4);
    FLabelProductVersion->setGeometry(x, (height - version.height()) / 2, version.width(), version.height());
    x += version.width() + Dip(12);
    FBtnUpdate->setGeometry(x, (height - buttonHeight) / 2, buttonWidth, buttonHeight);
    x += buttonWidth + Dip(6);
    FBtnDismiss->setGeometry(x, (height - buttonHeight) / 2, buttonWidth, buttonHeight);
    FContentWidth = x + buttonWidth + Dip(12);
    resize(FContentWidth, height);
}

void TUpdateInfoBar::PlaceAtRightEdge()
{
    if (!FParentForm)
        return;
    const QWidget* row = FindTopRow();
    // A form 1000 wide and content 400 wide give x = 600. FContentWidth must be current, so
    // LayoutContent has to run before this.
    move(FParentForm->width() - FContentWidth, row ? row->y() : 0);
}

void TUpdateInfoBar::Show(const QString& version)
{
    FVersion = version;
    FLabelProductVersion->setText(GetProductName() + u' ' + version);
    LayoutContent();
    PlaceAtRightEdge();
    show();
    raise();
}

bool TUpdateInfoBar::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sets the new geometry before it sends Resize, so width() is already up to date here. A
    // hidden strip can be skipped because Show places it anyway.
    if (watched == FParentForm && event->type() == QEvent::Resize && isVisible())
        PlaceAtRightEdge();
    else if (watched == FLabelProductVersion && event->type() == QEvent::MouseButtonRelease)
        QDesktopServices::openUrl(QUrl(ReleasePageUrl()));
    return QFrame::eventFilter(watched, event);
}
