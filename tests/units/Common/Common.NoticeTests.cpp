// The notice lines and status panels: a text shown there follows a live switch of the language.
#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "Common.Notice.h"
#include "TestSupport.h"

// A message made of translated parts comes out whole in the new language after a switch, as long as the label
// still shows it; a text written into a label since is left as it is.
TEST(Notice, ShownTextsFollowALanguageSwitchUntilAnotherTextIsWritten)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* line = new TNoticeLine(&window);
    auto* other = new QLabel(&window);
    layout->addWidget(line);
    layout->addWidget(other);
    window.show();
    const TLangText done("Done: \"%s\" for %s",
                         {TLangText("Log off user"),
                          TLangText("%s (session %d) on %s", {QStringLiteral("alice"), 3, QStringLiteral("RDS-A")})});
    ShowNotice(line, done);
    ShowLangText(other, TLangText("Updated %s", {QStringLiteral("12:00:00")}));
    EXPECT_EQ(line->text(), QStringLiteral("Done: \"Log off user\" for alice (session 3) on RDS-A"));
    other->setText(QStringLiteral("written by someone else"));

    TestSupport::TGermanInUse german;
    RetranslateShownTexts();
    EXPECT_EQ(line->text(), QStringLiteral("Ausgeführt: \"Benutzer abmelden\" für alice (Sitzung 3) auf RDS-A"));
    EXPECT_EQ(ShownLangText(line).Text(), line->text());
    EXPECT_EQ(other->text(), QStringLiteral("written by someone else"));
    EXPECT_EQ(ShownLangText(other).Text(), QStringLiteral("written by someone else"));
}
