// The labels of the main window at the sizes users see it, in English and German: the summary cards' titles show
// whole or keep what tells one card from another.
#include "MainWindowFarmSupport.h"

#include "Graph.KPI.Card.h"
#include "LangChanger.Core.h"
#include "TextRecorder.h"

#include <QHash>
#include <QTest>

using namespace MainWindowTestsUnit;

namespace MainWindowLabelsTestsUnit
{
class MainWindowLabels : public MainWindowOnTheDemoFarm
{
protected:
    void TearDown() override
    {
        MainWindowOnTheDemoFarm::TearDown();
        TLangChanger::Instance().SetLangFile(QString());
    }
};

// The title as the card draws it: the whole title, or a shortened one ("…" for what was left out).
QString ShownTitle(TGraphKPICard* card)
{
    const QString title = card->Snapshot().Title;
    TestSupport::TTextRecorder recorder(card->size());
    card->render(&recorder);
    for (const TestSupport::TDrawnText& text : recorder.Texts())
    {
        const qsizetype cut = text.Text.indexOf(QChar(0x2026));
        if (text.Text == title ||
            (cut > 0 && title.startsWith(text.Text.left(cut)) && title.endsWith(text.Text.mid(cut + 1).trimmed())))
            return text.Text;
    }
    return QString();
}
} // namespace MainWindowLabelsTestsUnit

using namespace MainWindowLabelsTestsUnit;

// At 1,280 × 720 and 1,600 × 1,000, in English and German, no two cards of a band read the same: a title too long
// for its card keeps its last word ("Average… memory", "Heaviest process… CPU").
TEST_F(MainWindowLabels, CardTitlesShowWholeOrWhatTellsThemApart)
{
    OpenOnTheDemoFarm(1280);
    for (const char* language : {"English", "German"})
    {
        Action(QByteArray(QByteArray("miLanguage") + language).constData())->trigger();
        for (const QSize size : {QSize(1280, 720), QSize(1600, 1000)})
        {
            Window->resize(size);
            for (const char* section : {"actSectionServers", "actSectionUsers", "actSectionProcesses"})
            {
                SCOPED_TRACE(QStringLiteral("%1 %2x%3 %4")
                                 .arg(QString::fromLatin1(language))
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(QString::fromLatin1(section))
                                 .toStdString());
                Action(section)->trigger();
                QCoreApplication::processEvents();
                QHash<QString, QString> titleShownAs;
                for (TGraphKPICard* card : Window->findChildren<TGraphKPICard*>())
                {
                    if (!card->isVisible() || card->Snapshot().Title.isEmpty())
                        continue;
                    const QString title = card->Snapshot().Title;
                    const QString shown = ShownTitle(card);
                    EXPECT_FALSE(shown.isEmpty()) << title.toStdString();
                    if (const auto other = titleShownAs.constFind(shown); other != titleShownAs.cend())
                    {
                        EXPECT_EQ(*other, title) << "both read " << shown.toStdString();
                    }
                    titleShownAs.insert(shown, title);
                }
                EXPECT_GE(titleShownAs.size(), 3);
            }
        }
    }
    Action("miLanguageEnglish")->trigger();
}
