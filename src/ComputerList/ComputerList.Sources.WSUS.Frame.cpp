/*
 * Builds the input fields for reading computers from a WSUS database and hands their contents to
 * the source. The constructor creates the connection-string and contact-age edits, plus a help
 * action that stays hidden until SetImages supplies its icon. Validate tests the connection
 * string, and ApplyToSource copies both fields into a TComputerSourceWSUS. The help action's
 * tooltip and the message it opens both start from the same parameter lines.
 */
#include "ComputerList.Sources.WSUS.Frame.h"

#include <QAction>
#include <QIcon>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Common.Prompts.h"
#include "ComputerList.Sources.WSUS.h"
#include "LangChanger.Core.h"

namespace ComputerListSourcesWSUSFrame
{
QString T(const char* text)
{
    return TLangChanger::T(QString::fromUtf8(text));
}

const QString Bullet = QStringLiteral(" \u2022 ");
// Held as source text: ParameterLines translates each entry when it is called, not when this array
// is initialised.
const char* const Parameters[] = {LANG_TEXT("Provider - OLE DB provider (SQLOLEDB, SQLNCLI11, MSOLEDBSQL)"),
                                  LANG_TEXT("Server - SQL Server instance name"),
                                  LANG_TEXT("Database - Database name (usually SUSDB)"),
                                  LANG_TEXT("Trusted_Connection=Yes - Use Windows authentication"),
                                  LANG_TEXT("User ID / Password - SQL Server authentication")};

QStringList ParameterLines()
{
    QStringList lines{T("CONNECTION STRING PARAMETERS")};
    for (const char* parameter : Parameters)
        lines << Bullet + T(parameter);
    return lines;
}
} // namespace ComputerListSourcesWSUSFrame

TWSUSSourceFrame::TWSUSSourceFrame(QWidget* owner)
    : TSourceFrameBase(owner, QStringLiteral("Query WSUS database (SUSDB) via SQL. Requires database read access."))
{
    using namespace ComputerListSourcesWSUSFrame;
    setObjectName(QStringLiteral("WSUSSourceFrame"));
    FConnectionString =
        AddEdit(QStringLiteral("Connection string"), QStringLiteral("edtConnectionString"),
                QStringLiteral("Provider=SQLOLEDB;Server=.\\SQLEXPRESS;Database=SUSDB;Trusted_Connection=Yes"));
    FLastContactDays =
        AddEdit(QStringLiteral("Last contact (days)"), QStringLiteral("edtLastContactDays"), T("0 to show all"));
    FLastContactDays->setText(QStringLiteral("30"));
    FHelpButton = FConnectionString->addAction(QIcon(), QLineEdit::TrailingPosition);
    FHelpButton->setObjectName(QStringLiteral("actConnectionStringHelp"));
    FHelpButton->setVisible(false);
    // The tooltip is translated once, here; the click handler builds and translates its own lines
    // again on each call.
    FHelpButton->setToolTip(ParameterLines().join(u'\n') + u'\n' + T("Click to see examples."));
    connect(FHelpButton, &QAction::triggered, this, [this] { edtConnectionStringRightButtonClick(); });
    FrameLayout()->addStretch();
}

void TWSUSSourceFrame::SetImages(const QIcon& helpIcon)
{
    FHelpButton->setIcon(helpIcon);
    FHelpButton->setVisible(true);
}

void TWSUSSourceFrame::ApplyToSource(TComputerSourceBase& source) const
{
    auto& wsus = SourceAs<TComputerSourceWSUS>(source);
    wsus.SetSQLConnectionString(FConnectionString->text());
    bool ok = false;
    const int32_t days = FLastContactDays->text().toInt(&ok);
    // Text that is not a whole number, an empty field included, becomes 0, which lifts the age
    // limit; "30" gives 30. A negative number passes through unchanged and has the same effect as
    // 0, because WSUSComputerQuery adds its condition only above 0.
    wsus.SetLastContactDays(ok ? days : 0);
}

bool TWSUSSourceFrame::Validate() const
{
    // The days field needs no test here, since ApplyToSource turns whatever does not parse into 0.
    return !FConnectionString->text().isEmpty();
}

void TWSUSSourceFrame::edtConnectionStringRightButtonClick()
{
    using namespace ComputerListSourcesWSUSFrame;
    const QString remote = QStringLiteral("SQLSERVER01");
    const std::pair<const char*, QString> examples[] = {
        {LANG_TEXT("Windows Internal Database (WID)"),
         QStringLiteral("    Provider=SQLOLEDB; Server=\\\\.\\pipe\\MICROSOFT##WID\\tsql\\query;Database=SUSDB; "
                        "Trusted_Connection=Yes")},
        {LANG_TEXT("Local SQL Server Express"),
         QStringLiteral("    Provider=SQLOLEDB; Server=.\\SQLEXPRESS; Database=SUSDB; Trusted_Connection=Yes")},
        {LANG_TEXT("Remote SQL Server with Windows auth"),
         QStringLiteral("    Provider=SQLOLEDB; Server=") + remote +
             QStringLiteral("; Database=SUSDB; Trusted_Connection=Yes")},
        {LANG_TEXT("Remote SQL Server with SQL auth"),
         QStringLiteral("    Provider=SQLOLEDB; Server=") + remote +
             QStringLiteral("; Database=SUSDB; User ID=wsususer; Password=wombat")},
    };
    QStringList lines = ParameterLines();
    lines << QString() << T("EXAMPLES");
    for (size_t i = 0; i < std::size(examples); ++i)
    {
        // A blank line goes before each example but the first, which follows the EXAMPLES heading
        // directly.
        if (i > 0)
            lines << QString();
        // Only the caption is translated; the connection string is shown as written, because its
        // keywords are syntax.
        lines << Bullet + T(examples[i].first) << examples[i].second;
    }
    ShowMessagePrompt(TMessageKind::mkInformation, QString(), lines.join(u'\n'), pbOK);
}

#include "moc_ComputerList.Sources.WSUS.Frame.cpp"
