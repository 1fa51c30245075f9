/*
 * Options page for the sidebar mode and the visible sections. LoadFromOptions copies a record into
 * the check boxes and SaveToOptions writes them back, both finding a section's box through
 * SectionCheckBox. SectionClick runs after a load and after a click on a section box, and keeps
 * the last checked live list from being unchecked.
 */
#include "Shell.Options.Frame.h"

#include "LangChanger.Core.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

namespace ShellOptionsFrameUnit
{
QCheckBox* SectionBox(const char* caption, const char* name, QWidget* parent)
{
    auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(true);
    return box;
}
} // namespace ShellOptionsFrameUnit

using ShellOptionsFrameUnit::SectionBox;

TShellOptionsFrame::TShellOptionsFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ShellOptionsFrame"));
    // Captions are the English source texts; the hosting dialog translates the page.
    FExpanded = SectionBox("Show the sidebar expanded, with section names", "chkExpanded", this);
    FSections = new QGroupBox(TLangChanger::T(QStringLiteral("Sections")), this);
    FSections->setObjectName(QStringLiteral("gbSections"));
    FServers = SectionBox("Servers", "chkServers", FSections);
    FUsers = SectionBox("User sessions", "chkUsers", FSections);
    FProcesses = SectionBox("Processes", "chkProcesses", FSections);
    FLog = SectionBox("Application log", "chkLog", FSections);
    auto* sectionsLayout = new QVBoxLayout(FSections);
    for (QCheckBox* box : {FServers, FUsers, FProcesses, FLog})
    {
        sectionsLayout->addWidget(box);
        // clicked comes from the user's clicks and not from setChecked, so filling the boxes in
        // code does not run the rule halfway through.
        connect(box, &QCheckBox::clicked, this, [this] { SectionClick(); });
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FExpanded);
    layout->addWidget(FSections);
    layout->addStretch(1);
}

QCheckBox* TShellOptionsFrame::SectionCheckBox(TShellSection section) const
{
    switch (section)
    {
    case TShellSection::shServers:
        return FServers;
    case TShellSection::shUsers:
        return FUsers;
    case TShellSection::shProcesses:
        return FProcesses;
    // Serves shLog and also any value without a case, so the result is never null once the
    // constructor has run.
    default:
        return FLog;
    }
}

void TShellOptionsFrame::LoadFromOptions(const TShellOptions& options)
{
    FExpanded->setChecked(options.RailMode == TShellRailMode::srmExpanded);
    for (int i = 0; i < ShellSectionCount; ++i)
        SectionCheckBox(TShellSection(i))->setChecked(options.VisibleSections.Contains(TShellSection(i)));
    // setChecked emitted no clicked, so the enabled states must be brought up to date here, once
    // all boxes are set.
    SectionClick();
}

void TShellOptionsFrame::SaveToOptions(TShellOptions& options) const
{
    // Only the rail mode and the section set are written; the caller's record keeps its other
    // fields.
    options.RailMode = FExpanded->isChecked() ? TShellRailMode::srmExpanded : TShellRailMode::srmCompact;
    for (int i = 0; i < ShellSectionCount; ++i)
        options.VisibleSections.Set(TShellSection(i), SectionCheckBox(TShellSection(i))->isChecked());
}

void TShellOptionsFrame::SectionClick()
{
    // The log box is left out: it doesn't count as a live list and always stays enabled.
    QCheckBox* live[] = {FServers, FUsers, FProcesses};
    const auto checked =
        std::count_if(std::begin(live), std::end(live), [](QCheckBox* box) { return box->isChecked(); });
    for (QCheckBox* box : live)
        box->setEnabled(checked > 1 || !box->isChecked());
}

#include "moc_Shell.Options.Frame.cpp"
