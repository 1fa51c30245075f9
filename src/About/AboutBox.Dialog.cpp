#include "AboutBox.Dialog.h"

#include "Common.Format.h"
#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"
#include "Platform.Shell.h"
#include "SVGIconImageCollection.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace AboutBoxDialog
{
const QString ProgramIconPath = QStringLiteral(":/icons/application.svg");
// The stroke colour is written into the picture, so the globe looks the same under a light and a
// dark palette, unlike the program's icon.
const QString GlobeSvg = QStringLiteral(
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' stroke='#0078D7' stroke-width='1.5' "
    "stroke-linecap='round' stroke-linejoin='round'><circle cx='12' cy='12' r='10'/><path d='M2 12h20'/>"
    "<path d='M12 2a15.3 15.3 0 0 1 4 10a15.3 15.3 0 0 1-4 10a15.3 15.3 0 0 1-4-10a15.3 15.3 0 0 1 4-10z'/></svg>");

// Draws a square picture sharp on scaled screens: size 14 at a ratio of 2 makes a pixmap of 28 by
// 28 pixels that still counts as 14 by 14 in a layout.
QPixmap RenderSvg(const QByteArray& svg, int size)
{
    QSvgRenderer renderer(svg);
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    // The ratio is set before the painter starts, so the drawing below uses logical coordinates
    // from 0 to size.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, and the SVG does not cover its whole square.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return pixmap;
}

// The program's icon drawn in the colour of the text around it, as the window's other icons are, so that it shows
// on a dark window as on a light one.
QPixmap ProgramIcon(int size, const QColor& color)
{
    // The sources are tried in order: the embedded SVG, the application's window icon, then an
    // empty pixmap. A file that does not open and an SVG refused with EArgumentException both fall
    // through to the window icon.
    QFile file(ProgramIconPath);
    if (file.open(QIODevice::ReadOnly))
    {
        try
        {
            TSVG svg(file.readAll());
            svg.FixedColor = color;
            svg.ApplyFixedColorToRootOnly = true;
            return QPixmap::fromImage(RenderSvgImage(svg, size, qApp ? qApp->devicePixelRatio() : 1.0));
        }
        catch (const EArgumentException&)
        {
        }
    }
    if (!QApplication::windowIcon().isNull())
        return QApplication::windowIcon().pixmap(size, size);
    return QPixmap();
}

// Sizes are in pixels, like the fixed picture sizes and margins of the window, so they do not
// follow the point size of the system font.
void SetPixelFont(QLabel* label, int pixels, bool semibold = false)
{
    QFont font = label->font();
    font.setPixelSize(pixels);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    label->setFont(font);
}

// Borrows the palette's disabled text colour but leaves the label enabled, so its text can still
// be selected. The colour is copied at the time of the call and set for every state of the label;
// a later palette change does not replace it.
void Grey(QLabel* label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Disabled, QPalette::WindowText));
    label->setPalette(palette);
}
} // namespace AboutBoxDialog

using namespace AboutBoxDialog;

TAboutBox::TAboutBox(QWidget* owner) : TAboutBox(owner, nullptr, nullptr) {}

// Either provider may be null on its own; FormCreate then creates the default for that one.
TAboutBox::TAboutBox(QWidget* owner, std::shared_ptr<IProductProvider> productProvider,
                     std::shared_ptr<ISystemProvider> systemProvider)
    : QDialog(owner), FProductProvider(std::move(productProvider)), FSystemProvider(std::move(systemProvider))
{
    setObjectName(QStringLiteral("AboutBox"));
    // Holds only until LoadProductInfo sets the title with the product's name.
    setWindowTitle(QStringLiteral("About"));
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("pnlHeader"));
    imgIcon = new QLabel(header);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setFixedSize(72, 72);
    imgIcon->setAlignment(Qt::AlignCenter);
    imgIcon->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so eventFilter watches the icon, and the globe below, for
    // mouse releases.
    imgIcon->installEventFilter(this);
    lblProductName = new QLabel(header);
    lblProductName->setObjectName(QStringLiteral("lblProductName"));
    SetPixelFont(lblProductName, 17, true);
    lblVersion = new QLabel(header);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    SetPixelFont(lblVersion, 12);
    lblBuildDate = new QLabel(header);
    lblBuildDate->setObjectName(QStringLiteral("lblBuildDate"));
    SetPixelFont(lblBuildDate, 12);
    Grey(lblBuildDate);
    lblCopyright = new QLabel(header);
    lblCopyright->setObjectName(QStringLiteral("lblCopyright"));
    SetPixelFont(lblCopyright, 12);
    Grey(lblCopyright);
    imgWebsite = new QLabel(header);
    imgWebsite->setObjectName(QStringLiteral("imgWebsite"));
    imgWebsite->setFixedSize(14, 14);
    imgWebsite->setCursor(Qt::PointingHandCursor);
    imgWebsite->installEventFilter(this);
    lnkWebsite = new QLabel(header);
    lnkWebsite->setObjectName(QStringLiteral("lnkWebsite"));
    SetPixelFont(lnkWebsite, 12);
    lnkWebsite->setTextFormat(Qt::RichText);
    // With this flag the label reports a clicked link through linkActivated; it does not open the
    // link itself, so OpenURL has to be connected.
    lnkWebsite->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(lnkWebsite, &QLabel::linkActivated, this, [this](const QString& link) { OpenURL(link); });

    auto* copyrightRow = new QHBoxLayout;
    copyrightRow->setSpacing(6);
    copyrightRow->addWidget(lblCopyright);
    copyrightRow->addWidget(imgWebsite);
    copyrightRow->addWidget(lnkWebsite);
    copyrightRow->addStretch(1);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(lblProductName);
    texts->addWidget(lblVersion);
    texts->addWidget(lblBuildDate);
    texts->addLayout(copyrightRow);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 16, 16, 8);
    headerLayout->setSpacing(16);
    headerLayout->addWidget(imgIcon, 0, Qt::AlignVCenter);
    headerLayout->addLayout(texts, 1);

    auto* systemPanel = new QWidget(this);
    systemPanel->setObjectName(QStringLiteral("pnlSystemInfo"));
    lblSystemInfo = new QLabel(systemPanel);
    lblSystemInfo->setObjectName(QStringLiteral("lblSystemInfo"));
    SetPixelFont(lblSystemInfo, 12);
    Grey(lblSystemInfo);
    lblSystemInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* systemLayout = new QVBoxLayout(systemPanel);
    systemLayout->setContentsMargins(16, 4, 16, 8);
    systemLayout->addWidget(lblSystemInfo);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("pnlBottom"));
    actCopyInfo = new QAction(TLangChanger::T(QStringLiteral("Copy info")), this);
    actCopyInfo->setObjectName(QStringLiteral("actCopyInfo"));
    actCopyInfo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    connect(actCopyInfo, &QAction::triggered, this, [this] { actCopyInfoExecute(); });
    btnCopyInfo = new QPushButton(actCopyInfo->text(), bottom);
    btnCopyInfo->setObjectName(QStringLiteral("btnCopyInfo"));
    // Without this the button would become the default one while it has the focus, and Enter would
    // copy. Now Enter goes to Close wherever the focus is among the two buttons.
    btnCopyInfo->setAutoDefault(false);
    connect(btnCopyInfo, &QPushButton::clicked, actCopyInfo, &QAction::trigger);
    btnClose = new QPushButton(TLangChanger::T(QStringLiteral("Close")), bottom);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(16, 8, 16, 12);
    bottomLayout->addWidget(btnCopyInfo);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(systemPanel);
    // Extra height goes between the system details and the buttons, which keeps the buttons at the
    // lower edge.
    layout->addStretch(1);
    layout->addWidget(bottom);
    // Comes after all the labels exist, because loading writes straight into them.
    FormCreate();
    setMinimumWidth(440);
}

void TAboutBox::FormCreate()
{
    if (!FProductProvider)
        FProductProvider = CreateDefaultProductProvider();
    if (!FSystemProvider)
        FSystemProvider = CreateDefaultSystemProvider();
    LoadProductInfo();
    LoadSystemInfo();
}

// Shared by the label and the copied text, so both show the date in the same form.
QString TAboutBox::BuildDateText() const
{
    return LocalDateText(DateTimeToQDateTime(FProductInfo.BuildDate).date());
}

void TAboutBox::LoadProductInfo()
{
    FProductInfo = FProductProvider->GetProductInfo();
    setWindowTitle(Format(TLangChanger::T(QStringLiteral("About %s")), {FProductInfo.Name}));
    lblProductName->setText(FProductInfo.Name);
    lblVersion->setText(Format(TLangChanger::T(QStringLiteral("Version %s")), {FProductInfo.GetVersionString()}));
    lblBuildDate->setText(Format(TLangChanger::T(QStringLiteral("Built on %s")), {BuildDateText()}));
    lblCopyright->setText(FProductInfo.GetCopyright());
    imgWebsite->setPixmap(RenderSvg(GlobeSvg.toUtf8(), 14));
    // The label is rich text, so the address and the name are escaped. Both go into one arg call,
    // which replaces in a single pass: a "%2" inside the address stays as it is, where chained
    // calls would put the name there.
    lnkWebsite->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                            .arg(VendorWebsiteAddress().toHtmlEscaped(), VendorWebsiteName().toHtmlEscaped()));
    // The icon is drawn once in the text colour the palette has at this moment.
    imgIcon->setPixmap(ProgramIcon(72, imgIcon->palette().color(QPalette::WindowText)));
}

void TAboutBox::LoadSystemInfo()
{
    FSystemInfo = FSystemProvider->GetSystemInfo();
    lblSystemInfo->setText(FSystemInfo.ToString());
}

// Builds the copied text from the loaded fields, not from the labels. Its captions are fixed
// English, so the text reads the same in whatever language the window is shown; the date still
// comes from BuildDateText. Every line, the last included, ends with CR LF.
QString TAboutBox::BuildInfoText() const
{
    const QString crlf = QStringLiteral("\r\n");
    QString text;
    text += FProductInfo.Name + crlf;
    text += Format(QStringLiteral("Version: %s"), {FProductInfo.GetVersionString()}) + crlf;
    text += Format(QStringLiteral("Build date: %s"), {BuildDateText()}) + crlf;
    text += crlf;
    text += Format(QStringLiteral("Copyright %s"), {FProductInfo.GetCopyright()}) + crlf;
    text += VendorWebsiteAddress() + crlf;
    text += crlf;
    text += QStringLiteral("System Information:") + crlf;
    text += Format(QStringLiteral("  OS: %s"), {FSystemInfo.ToString()}) + crlf;
    return text;
}

void TAboutBox::actCopyInfoExecute()
{
    QApplication::clipboard()->setText(BuildInfoText());
}

void TAboutBox::OpenURL(const QString& url)
{
    // Nothing is told when no browser starts.
    uint32_t error = 0;
    platform::Shell()->OpenDocument(url.toStdString(), error);
}

// A key gets here only if the focused child has not accepted it. The rest goes to QDialog, which
// presses the default button on Enter.
void TAboutBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
    {
        event->accept();
        reject();
        return;
    }
    // Only the Ctrl flag is tested, so Ctrl+Shift+C copies as well.
    if (event->key() == Qt::Key_C && event->modifiers().testFlag(Qt::ControlModifier))
    {
        event->accept();
        actCopyInfoExecute();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Acts on the release of the mouse and passes the event on to QDialog, so the labels still receive
// it. The product page address is read at the click, from the product info loaded earlier.
bool TAboutBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease)
    {
        if (watched == imgIcon)
            OpenURL(FProductInfo.GetProductPageURL());
        else if (watched == imgWebsite)
            OpenURL(VendorWebsiteAddress());
    }
    return QDialog::eventFilter(watched, event);
}

void ShowAboutBox(QWidget* owner)
{
    // The dialog belongs to the owner's top-level window. Without an owner the active window is
    // taken, and if there is none either, the dialog has no parent.
    TAboutBox dialog(owner ? owner->window() : QApplication::activeWindow());
    // The form is translated after its constructor, when all widgets and their texts exist, and
    // only while the language changer is alive.
    if (TLangChanger::IsInstanceAlive())
        TLangChanger::Instance().TranslateForm(&dialog);
    // Blocks until the window is closed, so the dialog can live on the stack.
    dialog.exec();
}
