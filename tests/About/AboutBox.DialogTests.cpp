// The About box with providers of the test's own, and the default providers' readings.
#include "AboutBox.Dialog.h"
#include "AboutBox.Providers.h"
#include "Common.DateTime.h"
#include "Common.Graphics.h"
#include "Platform.Provider.h"
#include "Platform.Shell.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

namespace
{
// Fixed values let the tests compare whole strings. The website has a path on purpose: the copied
// text shows just scheme and host, while the opened link keeps the path and gains a query.
class TFixedProduct : public IProductProvider
{
public:
    TProductInfo GetProductInfo() override
    {
        TProductInfo info;
        info.Name = "Korvane";
        info.ShortName = "korvane";
        info.Version = "01.02.3";
        info.ReleaseFlag = "Beta";
        info.BuildDate = EncodeDateTime(2026, 3, 4);
        info.CompanyName = "Velmora";
        info.WebsiteURL = "https://korvane.example/action/home/";
        return info;
    }
};

class TFixedSystem : public ISystemProvider
{
public:
    TAboutSystemInfo GetSystemInfo() override
    {
        TAboutSystemInfo info;
        info.OSName = "Debian GNU/Linux 12 (bookworm)";
        info.Architecture = TSystemArchitecture::sa64Bit;
        return info;
    }
};

// Stands in for the desktop's shell: it notes the target and reports success, so a click in a test
// starts no browser.
class TAboutRecordingShell : public platform::IShell
{
public:
    bool OpenDocument(const std::string& target, uint32_t&) override
    {
        Opened.push_back(target);
        return true;
    }
    std::vector<std::string> Opened;
};
} // namespace

TEST(AboutBox, ShowsVersionBuildDateAndSystemAndCopiesNineLines)
{
    TAboutBox box(nullptr, std::make_shared<TFixedProduct>(), std::make_shared<TFixedSystem>());
    box.show();
    const QString date = QLocale().toString(QDate(2026, 3, 4), QLocale::ShortFormat);
    const QString year = QString::number(LocalNow().date().year());
    EXPECT_EQ(box.windowTitle(), "About Korvane");
    EXPECT_EQ(box.lblVersion->text(), "Version 01.02.3 Beta");
    EXPECT_EQ(box.lblBuildDate->text(), "Built on " + date);
    EXPECT_EQ(box.lblCopyright->text(), QStringLiteral("\u00A9 ") + year + " Velmora");
    EXPECT_EQ(box.lblSystemInfo->text(), QStringLiteral("Debian GNU/Linux 12 (bookworm) \u00B7 64-bit"));
    // A picture is saved just when the variable names a folder; an ordinary run writes nothing.
    const QString dir = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    if (!dir.isEmpty())
    {
        EXPECT_TRUE(box.grab().save(QDir(dir).filePath("about-box.png")));
    }

    // A known text goes in first, so a shortcut that copied nothing would leave "before", a single
    // line, and fail the count below.
    QApplication::clipboard()->setText("before");
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const QString copied = QApplication::clipboard()->text();
    const QStringList lines = copied.split("\r\n");
    // Nine lines that each end with CR LF split into ten parts, the last one empty.
    ASSERT_EQ(lines.size(), 10) << copied.toStdString();
    EXPECT_TRUE(lines.last().isEmpty()) << "every line ends with CR LF";
    EXPECT_EQ(lines.mid(0, 9), QStringList({"Korvane", "Version: 01.02.3 Beta", "Build date: " + date, "",
                                            QStringLiteral("Copyright \u00A9 ") + year + " Velmora",
                                            "https://korvane.example", "", "System Information:",
                                            QStringLiteral("  OS: Debian GNU/Linux 12 (bookworm) \u00B7 64-bit")}));
}

TEST(AboutBox, IconOpensTheProductPage)
{
    auto shell = std::make_shared<TAboutRecordingShell>();
    // The recording shell has to be in place before the click, or the link would go to whatever
    // shell was set.
    platform::ScopedProvider<platform::IShell> installed(&platform::SetShell, shell);
    TAboutBox box(nullptr, std::make_shared<TFixedProduct>(), std::make_shared<TFixedSystem>());
    box.show();
    QTest::mouseClick(box.findChild<QLabel*>("imgIcon"), Qt::LeftButton);
    ASSERT_EQ(shell->Opened.size(), 1u);
    // The short name and the bare version are appended as a query; the release flag "Beta" is not
    // part of it.
    EXPECT_EQ(shell->Opened[0], "https://korvane.example/action/home/?product=korvane&version=01.02.3");
}

// The program's icon shows on a dark window (3:1, as every glyph), not only on a light one.
TEST(AboutBox, IconStandsOutOnLightAndDarkWindows)
{
    const QPalette previous = QApplication::palette();
    // The palette belongs to the whole application. The destructor puts it back even when the
    // ASSERT below leaves the test early, so later tests do not inherit a dark window.
    struct TRestorePalette
    {
        QPalette Palette;
        ~TRestorePalette() { QApplication::setPalette(Palette); }
    } restore{previous};
    for (const auto& [window, text] :
         {std::pair{QColor(0xf3f3f3), QColor(0x1a1a1a)}, std::pair{QColor(0x1f1f1f), QColor(0xffffff)}})
    {
        SCOPED_TRACE(window.name().toStdString());
        QPalette palette = previous;
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, text);
        QApplication::setPalette(palette);
        TAboutBox box(nullptr, std::make_shared<TFixedProduct>(), std::make_shared<TFixedSystem>());
        box.show();
        auto* icon = box.findChild<QLabel*>("imgIcon");
        ASSERT_NE(icon, nullptr);
        // The label's origin is mapped into the box's coordinates, as grab() takes a rectangle
        // relative to the box.
        const QImage image = box.grab(QRect(icon->mapTo(&box, QPoint(0, 0)), icon->size())).toImage();
        const QColor background = image.pixelColor(0, 0); // the corner of the icon's square
        // A ratio near 1 means that the icon's corner blends into the window, so the contrast
        // measured below is contrast against the window and not against a plate of the icon's own.
        EXPECT_LT(ContrastRatio(background, window), 1.5) << background.name().toStdString();
        // Equal colours have ratio 1, the lowest there is. The strongest pixel decides, so faint
        // edges and inner shades do not fail the test.
        double strongest = 1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                strongest = std::max(strongest, ContrastRatio(image.pixelColor(x, y), background));
        EXPECT_GE(strongest, 3.0);
    }
}

TEST(AboutBox, SystemLineAndDefaultProviders)
{
    TAboutSystemInfo info;
    // An untouched record still gives a readable line, without a build part; the build appears in
    // brackets once it is set.
    EXPECT_EQ(info.ToString(), QStringLiteral("Linux \u00B7 Unknown"));
    info.BuildNumber = 22631;
    info.OSName = "Windows 11";
    info.Architecture = TSystemArchitecture::saARM64;
    EXPECT_EQ(info.ToString(), QStringLiteral("Windows 11 (Build 22631) \u00B7 ARM64"));
    EXPECT_EQ(ArchitectureName(TSystemArchitecture(9)), "Unknown");
    // Without PRETTY_NAME, NAME and VERSION are joined; with it, NAME is ignored. Double and
    // single quotes are both stripped.
    EXPECT_EQ(TDefaultSystemProvider::OSNameFromOsRelease("NAME=\"Debian GNU/Linux\"\nVERSION=\"12\"\n"),
              "Debian GNU/Linux 12");
    EXPECT_EQ(TDefaultSystemProvider::OSNameFromOsRelease("PRETTY_NAME='Fedora 40'\nNAME=Fedora"), "Fedora 40");
    EXPECT_EQ(TDefaultSystemProvider::ArchitectureFromMachine("x86_64"), TSystemArchitecture::sa64Bit);
    EXPECT_EQ(TDefaultSystemProvider::ArchitectureFromMachine("armv7l"), TSystemArchitecture::saARM);
    EXPECT_EQ(TDefaultSystemProvider::ArchitectureFromMachine("riscv64"), TSystemArchitecture::saUnknown);
    // These readings depend on the build and the machine, so beyond the product's names they are
    // just required to be present.
    const TProductInfo product = TDefaultProductProvider().GetProductInfo();
    EXPECT_EQ(product.Name, "Korvane");
    EXPECT_EQ(product.ShortName, "korvane");
    EXPECT_GT(product.BuildDate, 0);
    EXPECT_FALSE(TDefaultSystemProvider().GetSystemInfo().OSName.isEmpty());
}
