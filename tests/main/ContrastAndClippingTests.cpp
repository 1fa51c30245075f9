// The places where texts were cut or hard to see: each is rendered at scale 1 and 2 in the light and the dark
// style, and every text it draws is recorded, so a test sees whether a text came out whole, elided or wider
// than its box. With KORVANE_SCREENSHOTS set, the renders are saved there as well.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "Appearance.System.h"
#include "Common.Format.h"
#include "Common.Graphics.h"
#include "Common.ProgramStyle.h"
#include "Common.WorkerPools.h"
#include "EventLog.FailedLogons.Dialogs.h"
#include "EventLog.UserActivities.Dialogs.h"
#include "FluentSidebar.h"
#include "LangChanger.Manager.h"
#include "Logging.Viewer.Frame.h"
#include "SendMessage.Types.h"
#include "SendMessage.UI.Utils.h"
#include "SessionHistory.Dialogs.h"
#include "Settings.Manager.h"
#include "Settings.Storage.h"
#include "TestThreads.h"
#include "TextRecorder.h"
#include "Tools.EnableDisableRDP.Dialog.h"
#include "Tools.RDSLicensing.Dialog.h"
#include "Tools.RDSProperties.Dialog.h"
#include "Tools.UserProfiles.Dialog.h"
#include "Tree.ListTree.h"
#include "Tree.Utils.h"
#include "WTSActions.Dialogs.Action.h"
#include "sim/Sim.FarmBuilder.h"
#include "sim/Sim.Providers.h"

namespace ContrastAndClippingTests
{
using namespace Qt::StringLiterals;

using TestSupport::TDrawnText;
using TestSupport::TTextRecorder;

struct TLook
{
    QString Style;
    qreal Scale;
    QString Name() const { return Style.section(u' ', -1).toLower() + u"-x" + QString::number(Scale); }
};

const QList<TLook>& Looks()
{
    static const QList<TLook> looks{{u"Windows11 Modern Light"_s, 1.0},
                                    {u"Windows11 Modern Light"_s, 2.0},
                                    {u"Windows11 Modern Dark"_s, 1.0},
                                    {u"Windows11 Modern Dark"_s, 2.0}};
    return looks;
}

// The widget as pixels at the look's scale; saved beside the other screenshots when asked for.
QImage Render(QWidget* widget, const TLook& look, const QString& place)
{
    QImage image(widget->size() * look.Scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(look.Scale);
    image.fill(Qt::transparent);
    widget->render(&image);
    if (const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS"); !folder.isEmpty())
        image.save(QDir(folder).filePath(place + u'-' + look.Name() + u".png"));
    return image;
}

// The texts the widget draws at the look's scale.
QList<TDrawnText> DrawnTexts(QWidget* widget, const TLook& look)
{
    TTextRecorder recorder(widget->size(), look.Scale);
    widget->render(&recorder);
    return recorder.Texts();
}

const TDrawnText* Find(const QList<TDrawnText>& texts, const QString& start)
{
    for (const TDrawnText& text : texts)
        if (text.Text.startsWith(start.left(2)) && (text.Text == start || text.Text.contains(QChar(0x2026))))
            return &text;
    return nullptr;
}

std::string Listed(const QList<TDrawnText>& texts)
{
    QStringList list;
    for (const TDrawnText& text : texts)
        list << text.Text;
    return list.join(u" | ").toStdString();
}

// Waits out a width animation.
void WaitUntilSettled(QWidget* widget)
{
    // Settled or not, the checks that follow say what they find.
    (void)QTest::qWaitFor(
        [widget]
        {
            const int width = widget->width();
            QTest::qWait(150);
            return widget->width() == width;
        },
        5000);
}

bool IsElided(const QString& text)
{
    return text.contains(QChar(0x2026)) || text.contains(u"..."_s);
}

class ContrastAndClipping : public ::testing::Test
{
protected:
    void TearDown() override
    {
        TSystemAppearance::ApplyTheme(u"Windows11 Modern Light"_s);
        if (FGerman)
        {
            TLanguageManager::ReleaseInstance();
            TLangChanger::Instance().SetLangFile(QString());
        }
    }
    // The shipped German texts: they run longer than the English ones.
    void UseGerman()
    {
        FGerman = true;
        const QString folder =
            QDir(QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + u"/../../languages"_s).canonicalPath();
        TLanguageManager::ReleaseInstance();
        LanguageManager().Initialize(folder + u'/');
        LanguageManager().ApplyOptions({u"German"_s, {}});
        ASSERT_EQ(TLangChanger::T(u"Cancel"_s), u"Abbrechen"_s);
    }

private:
    bool FGerman = false;
};

// The frame of a row's check box keeps 3:1 contrast with the row around it, on plain and selected rows.
TEST_F(ContrastAndClipping, RowCheckBoxesStandOutFromTheirRow)
{
    for (const TLook& look : Looks())
    {
        SCOPED_TRACE(look.Name().toStdString());
        TSystemAppearance::ApplyTheme(look.Style);
        QStandardItemModel model;
        for (const QString& name : {u"LON-RDSH01"_s, u"LON-RDSH02"_s})
        {
            auto* item = new QStandardItem(name);
            item->setCheckable(true);
            item->setCheckState(Qt::Unchecked);
            model.appendRow(item);
        }
        QTreeView view;
        view.setItemDelegate(new TTreeItemDelegate(&view));
        view.setModel(&model);
        view.setRootIsDecorated(false);
        view.resize(240, 90);
        view.selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select);
        view.show();
        const QImage image = Render(&view, look, u"row-check-boxes"_s);
        for (int row = 0; row < 2; ++row)
        {
            SCOPED_TRACE(row);
            QStyleOptionViewItem option;
            option.initFrom(view.viewport());
            option.rect = view.visualRect(model.index(row, 0));
            static_cast<TTreeItemDelegate*>(view.itemDelegate())->InitOption(&option, model.index(row, 0));
            if (row == 1)
                option.state |= QStyle::State_Selected;
            const QRect box = view.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &view);
            const QPoint origin = view.viewport()->mapTo(&view, QPoint(0, 0));
            const auto pixel = [&](int x, int y)
            { return image.pixelColor(QPointF(QPointF(origin + QPoint(x, y)) * look.Scale).toPoint()); };
            const QColor frame = pixel(box.left(), box.center().y());
            const QColor background = pixel(box.left() - 2, box.center().y());
            EXPECT_GE(ContrastRatio(frame, background), 3.0)
                << frame.name().toStdString() << " on " << background.name().toStdString();
        }
    }
}

// The program's style for the time of a test; Fusion again afterwards.
struct TProgramStyleInUse
{
    TProgramStyleInUse() { InstallProgramStyle(); }
    ~TProgramStyleInUse() { QApplication::setStyle(u"Fusion"_s); }
};

// The strongest contrast of the pixels of a rectangle with a background colour: an outline or glyph is readable
// when its core reaches the ratio.
double StrongestContrast(const QImage& image, const QRectF& logical, qreal scale, const QColor& background)
{
    double best = 1;
    const QRect area = QRectF(logical.topLeft() * scale, logical.size() * scale).toAlignedRect() & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, ContrastRatio(image.pixelColor(x, y), background));
    return best;
}

// Unchecked radio buttons and check boxes show their circle and box on light and dark windows (3:1, as every
// control's outline), and a tool bar's overflow chevron reads there too, also after a switch of style.
TEST_F(ContrastAndClipping, IndicatorsAndTheOverflowChevronStandOut)
{
    TProgramStyleInUse programStyle;
    QToolBar bar;
    for (int i = 0; i < 12; ++i)
        bar.addAction(u"Command %1"_s.arg(i));
    bar.resize(160, 40);
    bar.show();
    for (const TLook& look : Looks())
    {
        SCOPED_TRACE(look.Name().toStdString());
        TSystemAppearance::ApplyTheme(look.Style);
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* radio = new QRadioButton(u"Don't allow remote connections to this computer"_s, &host);
        auto* check = new QCheckBox(u"Log off all users"_s, &host);
        layout->addWidget(radio);
        layout->addWidget(check);
        host.resize(360, 80);
        host.show();
        const QImage image = Render(&host, look, u"radio-and-check-box"_s);
        const QColor window = QApplication::palette().color(QPalette::Window);
        for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{radio, check})
        {
            QStyleOptionButton option;
            option.initFrom(button);
            const QRect indicator = button->style()->subElementRect(
                qobject_cast<QRadioButton*>(button) ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator,
                &option, button);
            const QPointF origin = button->mapTo(&host, QPoint(0, 0));
            // The left edge of the circle or box, across its middle.
            const QRectF edge(origin + QPointF(indicator.left(), indicator.center().y() - 1), QSizeF(2, 3));
            EXPECT_GE(StrongestContrast(image, edge, look.Scale, window), 3.0) << button->text().toStdString();
        }

        auto* overflow = bar.findChild<QToolButton*>(u"qt_toolbar_ext_button"_s);
        ASSERT_NE(overflow, nullptr);
        ASSERT_TRUE(overflow->isVisible()) << "the bar holds all its buttons";
        bar.update();
        const QImage toolbar = Render(&bar, look, u"toolbar-overflow"_s);
        // Against the face the chevron is drawn on.
        const QRect face = overflow->geometry();
        const QColor faceColour = toolbar.pixelColor((QPointF(face.left() + 2, face.top() + 2) * look.Scale).toPoint());
        EXPECT_GE(StrongestContrast(toolbar, QRectF(face), look.Scale, faceColour), 3.0);
    }
}

// The grey texts: cue texts, the empty list's message and the log's filter status keep 4.5:1 on their backgrounds.
TEST_F(ContrastAndClipping, GreyTextsKeepTheirContrast)
{
    for (const TLook& look : Looks())
    {
        SCOPED_TRACE(look.Name().toStdString());
        TSystemAppearance::ApplyTheme(look.Style);
        const QPalette palette = QApplication::palette();
        for (QPalette::ColorRole background : {QPalette::Window, QPalette::Base})
            EXPECT_GE(ContrastRatio(palette.color(QPalette::PlaceholderText), palette.color(background)),
                      MinTextContrast);

        TLoggingViewerFrame frame;
        auto* status = frame.findChild<QLabel*>(u"lblStatus"_s);
        ASSERT_NE(status, nullptr);
        EXPECT_GE(
            ContrastRatio(status->palette().color(QPalette::WindowText), status->palette().color(QPalette::Window)),
            MinTextContrast);

        if (look.Scale < 2)
            continue; // at twice the size the glyphs' stems are drawn in the text's own colour
        TListTree list;
        list.resize(300, 120);
        list.OnAfterPaint = [&list](QPainter& painter) { DrawEmptyTreeText(&list, painter, u"< No Records >"_s); };
        list.show();
        const QImage image = Render(list.viewport(), look, u"empty-list-text"_s);
        EXPECT_GE(StrongestContrast(image, QRectF(list.viewport()->rect()), look.Scale, palette.color(QPalette::Base)),
                  MinTextContrast);
    }
}

// A right-aligned caption wider than its column ends in an ellipsis inside the column; one with room is whole.
TEST_F(ContrastAndClipping, ColumnCaptionsAreElidedInsideTheirSection)
{
    for (const TLook& look : Looks())
    {
        SCOPED_TRACE(look.Name().toStdString());
        TSystemAppearance::ApplyTheme(look.Style);
        TListTree tree;
        TTreeHeader* header = tree.Header();
        header->SetCount(2);
        header->SetCaption(0, u"Memory usage %"_s);
        header->SetCaption(1, u"Available memory"_s);
        for (int column = 0; column < 2; ++column)
            header->SetAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        header->SetWidth(0, 50);
        header->SetWidth(1, 220);
        tree.resize(300, 80);
        tree.show();
        QHeaderView* view = header->View();
        Render(view, look, u"column-captions"_s);
        const QList<TDrawnText> texts = DrawnTexts(view, look);
        const TDrawnText* narrow = Find(texts, u"Memory usage %"_s);
        ASSERT_NE(narrow, nullptr) << Listed(texts);
        EXPECT_TRUE(IsElided(narrow->Text)) << narrow->Text.toStdString();
        EXPECT_GE(narrow->Rect.left(), view->sectionViewportPosition(0)) << "the start of the caption is cut";
        const TDrawnText* wide = Find(texts, u"Available memory"_s);
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(wide->Text, u"Available memory"_s);
    }
}

// The expanded rail shows "User sessions" whole beside a five-digit count; the compact rail keeps the count to
// the icon's corner.
TEST_F(ContrastAndClipping, RailCaptionsStayWholeBesideLargeCounts)
{
    for (const TLook& look : Looks())
    {
        SCOPED_TRACE(look.Name().toStdString());
        TSystemAppearance::ApplyTheme(look.Style);
        TFluentSidebar rail;
        int sessions = 0;
        rail.OnGetAccessoryText = [&sessions](TFluentSidebar*, TFluentSidebarItem* item, QString& text)
        { text = QLocale().toString(item->Caption() == u"Servers" ? 12 : sessions); };
        rail.Items().AddSection(u"Servers"_s);
        rail.Items().AddSection(u"User sessions"_s);
        rail.SetAutoFitWidth(true);
        rail.SetOpened(true);
        rail.resize(rail.width(), 200);
        rail.show();
        WaitUntilSettled(&rail);
        // The counts grow after the width was fitted, as the live counts do.
        sessions = 48317;
        rail.update();
        Render(&rail, look, u"rail-expanded"_s);
        const QList<TDrawnText> texts = DrawnTexts(&rail, look);
        const TDrawnText* caption = Find(texts, u"User sessions"_s);
        ASSERT_NE(caption, nullptr) << Listed(texts);
        EXPECT_EQ(caption->Text, u"User sessions"_s);
        const TDrawnText* count = Find(texts, QLocale().toString(48317));
        ASSERT_NE(count, nullptr) << Listed(texts);
        EXPECT_LE(caption->Rect.right(), count->Rect.left()) << "the caption runs under the count";

        rail.SetOpened(false);
        // Its width animates: settled once the animation has ended (a busy machine may pause it a while).
        EXPECT_TRUE(QTest::qWaitFor([&] { return !rail.WidthAnimating() && !rail.AccentAnimating(); }, 30000));
        WaitUntilSettled(&rail);
        Render(&rail, look, u"rail-compact"_s);
        QStringList compact;
        for (const TDrawnText& text : DrawnTexts(&rail, look))
            compact << text.Text;
        EXPECT_TRUE(compact.contains(u"99+"_s)) << compact.join(u", ").toStdString();
        EXPECT_TRUE(compact.contains(u"12"_s)) << "a small count stays as it is";
        EXPECT_FALSE(compact.contains(QLocale().toString(48317)));
    }
    EXPECT_EQ(CompactAccessoryText(u"7"_s), u"7"_s);
    EXPECT_EQ(CompactAccessoryText(u"F5"_s), u"F5"_s);
}

// The End task confirmation shows its whole message and check box caption, in German too.
TEST_F(ContrastAndClipping, EndTaskConfirmationShowsItsWholeText)
{
    UseGerman();
    for (const TLook& look : Looks())
    {
        SCOPED_TRACE(look.Name().toStdString());
        TSystemAppearance::ApplyTheme(look.Style);
        TActionDialog dialog(nullptr, TDialogMode::dmCheckbox);
        dialog.SetTexts(TLangChanger::T(u"End tasks"_s),
                        Format(TLangChanger::T(u"This will end %d selected processes. Unsaved data in them is lost."_s),
                               {int64_t(12)}),
                        TLangChanger::T(u"End task"_s));
        dialog.SetCheckboxCaption(Format(TLangChanger::T(u"End all processes with these names: %d on %d servers"_s),
                                         {int64_t(12), int64_t(3)}));
        TActionTarget target;
        target.Lines = {u"winword.exe (PID 4711) on LON-RDSH01 - a.user@contoso.com"_s};
        dialog.SetTarget(target);
        dialog.show();
        Render(&dialog, look, u"end-task-confirmation"_s);
        auto* info = dialog.findChild<QLabel*>(u"LblInfo"_s);
        auto* check = dialog.findChild<QCheckBox*>(u"CheckBox"_s);
        ASSERT_TRUE(info && check);
        EXPECT_LE(info->heightForWidth(info->width()), info->height()) << "the message is cut";
        EXPECT_LE(info->y() + info->heightForWidth(info->width()), check->y());
        EXPECT_LE(check->sizeHint().width(), check->width()) << "the check box caption is cut";
        for (const char* name : {"BtnAction", "BtnCancel"})
        {
            auto* button = dialog.findChild<QPushButton*>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr);
            EXPECT_LE(button->sizeHint().width(), button->width()) << name << " is cut";
        }
        for (const TDrawnText& text : DrawnTexts(&dialog, look))
            EXPECT_FALSE(text.Text.contains(QChar(0x2026)) && !text.Text.startsWith(u"winword"))
                << text.Text.toStdString();
    }
}

// The message-type list shows "Warning" whole, in the box and in its popup.
TEST_F(ContrastAndClipping, MessageTypesShowTheirWholeNames)
{
    UseGerman();
    for (const TLook& look : Looks())
    {
        SCOPED_TRACE(look.Name().toStdString());
        TSystemAppearance::ApplyTheme(look.Style);
        QComboBox combo;
        TMessageTypeUIHelper::FillMessageTypeComboBox(&combo);
        combo.setCurrentIndex(int(TMsgType::msgtWarning));
        combo.resize(combo.minimumSizeHint());
        combo.show();
        combo.showPopup();
        QAbstractItemView* popup = combo.view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup->window()));
        Render(popup, look, u"message-types"_s);
        QStringList drawn;
        for (const TDrawnText& text : DrawnTexts(popup, look))
            drawn << text.Text;
        EXPECT_TRUE(drawn.contains(TLangChanger::T(u"Warning"_s))) << drawn.join(u", ").toStdString();
        combo.hidePopup();
        for (const TDrawnText& text : DrawnTexts(&combo, look))
            EXPECT_FALSE(IsElided(text.Text)) << text.Text.toStdString();
    }
}

// The dialogs of the server tools and the event logs over the demo farm, in German (its texts run longest), light
// and dark: every button and one-line label shows its whole text. With KORVANE_SCREENSHOTS set, each is saved.
TEST_F(ContrastAndClipping, ToolDialogsShowTheirGermanTextsWhole)
{
    UseGerman();
    // The dialogs store their sizes and columns when they close: into a settings file of this test's own.
    QTemporaryDir folder;
    SettingsManager().Initialize(std::make_shared<TIniSettingsStorage>(folder.filePath(u"options.ini"_s)));
    struct TReleaseSettings
    {
        ~TReleaseSettings() { TSettingsManager::ReleaseInstance(); }
    } releaseSettings;
    auto farm = platform::sim::DemoFarm();
    platform::sim::SimFarmInstallation installed(farm);
    const QString server = u"LON-RDSH01"_s;
    struct TDialogCase
    {
        QString Name;
        std::function<std::unique_ptr<QDialog>()> Create;
        std::function<bool(QDialog*)> Busy;
    };
    const std::vector<TDialogCase> cases{
        {u"rds-licensing"_s, [&] { return std::make_unique<TDlgRDSLicensing>(nullptr, server, QString(), QString()); },
         [](QDialog* d) { return static_cast<TDlgRDSLicensing*>(d)->IsBusy(); }},
        {u"configure-remote-desktop"_s, [&] { return std::make_unique<TdlgEnableDisableRDP>(nullptr, server); },
         [](QDialog* d) { return static_cast<TdlgEnableDisableRDP*>(d)->IsBusy(); }},
        {u"rds-properties"_s,
         [&] { return std::make_unique<TDlgRDSProperties>(nullptr, server, QString(), QString()); },
         [](QDialog* d) { return static_cast<TDlgRDSProperties*>(d)->IsBusy(); }},
        {u"user-profiles"_s, [&] { return std::make_unique<TDlgUserProfiles>(nullptr, server); },
         [](QDialog* d) { return static_cast<TDlgUserProfiles*>(d)->IsBusy(); }},
        {u"user-activity"_s, [&] { return std::make_unique<TDlgUserActivities>(nullptr, server, QString()); },
         [](QDialog* d) { return static_cast<TDlgUserActivities*>(d)->IsLoading(); }},
        {u"failed-logons"_s, [&] { return std::make_unique<TDlgFailedLogons>(nullptr, server, QString()); },
         [](QDialog* d) { return static_cast<TDlgFailedLogons*>(d)->IsLoading(); }},
        {u"session-history"_s, [&] { return std::make_unique<TDlgSessionHistory>(nullptr, server, QString()); },
         [](QDialog* d) { return static_cast<TDlgSessionHistory*>(d)->IsLoading(); }},
    };
    for (const TDialogCase& c : cases)
    {
        SCOPED_TRACE(c.Name.toStdString());
        std::unique_ptr<QDialog> dialog = c.Create();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.Busy(dialog.get()); }, 20000));
        QTest::qWait(50);
        for (const TLook& look : {Looks()[0], Looks()[2]})
        {
            SCOPED_TRACE(look.Name().toStdString());
            TSystemAppearance::ApplyTheme(look.Style);
            Render(dialog.get(), look, u"german-"_s + c.Name);
            for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            {
                if (button->isVisibleTo(dialog.get()) && !button->text().isEmpty())
                {
                    EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
                }
            }
            for (QLabel* label : dialog->findChildren<QLabel*>())
            {
                if (label->isVisibleTo(dialog.get()) && !label->wordWrap() && !label->text().isEmpty() &&
                    label->objectName() != u"lblNotice"_s)
                {
                    EXPECT_LE(label->minimumSizeHint().width(), label->width()) << label->text().toStdString();
                }
            }
        }
        dialog->reject();
    }
    TestSupport::WaitForPoolOrAbort(ActionPool(), "the action pool");
}

// The licence dialog's types and statuses show whole in German at a first start, when no column layout is stored.
TEST_F(ContrastAndClipping, LicenceTypesAndStatusesShowWholeInGermanWithoutAStoredLayout)
{
    QTemporaryDir folder;
    SettingsManager().Initialize(std::make_shared<TIniSettingsStorage>(folder.filePath(u"options.ini"_s)));
    struct TReleaseSettings
    {
        ~TReleaseSettings() { TSettingsManager::ReleaseInstance(); }
    } releaseSettings;
    auto farm = platform::sim::DemoFarm();
    platform::sim::SimFarmInstallation installed(farm);
    const auto open = []
    {
        auto dialog = std::make_unique<TDlgRDSLicensing>(nullptr, u"LON-RDSH01"_s, QString(), QString());
        dialog->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->IsBusy(); }, 20000));
        return dialog;
    };
    UseGerman();
    std::unique_ptr<TDlgRDSLicensing> dialog = open();
    auto* tree = dialog->findChild<TListTree*>(u"vstLicenses"_s);
    ASSERT_NE(tree, nullptr);
    QStringList shown; // the types and statuses of the packs
    for (int row = 0; row < tree->model()->rowCount(); ++row)
        for (int column : {1, 6})
            shown << tree->model()->index(row, column).data().toString();
    ASSERT_TRUE(shown.contains(u"Einzelhandel"_s)) << shown.join(u", "_s).toStdString();
    for (const TLook& look : Looks())
    {
        SCOPED_TRACE(look.Name().toStdString());
        TSystemAppearance::ApplyTheme(look.Style);
        Render(dialog.get(), look, u"german-licences"_s);
        for (const TDrawnText& text : DrawnTexts(tree->viewport(), look))
        {
            if (!IsElided(text.Text))
                continue;
            for (const QString& whole : shown)
            {
                EXPECT_FALSE(whole.startsWith(text.Text.left(3))) << text.Text.toStdString();
            }
        }
    }
    dialog->reject();
    TestSupport::WaitForPoolOrAbort(ActionPool(), "the action pool");
}

// The log's Message column takes the width the window has, however wide it is.
TEST_F(ContrastAndClipping, LogMessageColumnFillsTheWindow)
{
    TLoggingViewerFrame frame;
    frame.resize(900, 300);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.resize(1900, 300);
    auto* tree = frame.findChild<TListTree*>(u"vstLog"_s);
    ASSERT_NE(tree, nullptr);
    const auto total = [tree]
    {
        int sum = 0;
        for (int column = 0; column < tree->Header()->Count(); ++column)
            sum += tree->Header()->Width(column);
        return sum;
    };
    // The new width reaches the tree with its resize event.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return tree->viewport()->width() > 1500 && total() >= tree->viewport()->width(); }, 5000))
        << total() << " px of columns in " << tree->viewport()->width() << " px";
    Render(&frame, Looks().first(), u"log-page"_s);
}

// The bulk dialog's status colours read on light and dark windows alike.
TEST_F(ContrastAndClipping, StatusColoursReadOnBothStyles)
{
    for (const TLook& look : Looks())
    {
        SCOPED_TRACE(look.Name().toStdString());
        TSystemAppearance::ApplyTheme(look.Style);
        const QColor window = QApplication::palette().color(QPalette::Window);
        EXPECT_GE(ContrastRatio(StatusBadColor(), window), 3.0);
        EXPECT_GE(ContrastRatio(MutedTextColor(window), window), 3.0);
    }
}
} // namespace ContrastAndClippingTests
