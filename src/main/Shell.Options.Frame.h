// The Sidebar tab of the Appearance page: the rail's form and which sections it offers. The last
// checked live-list section cannot be unchecked; the application log is never locked.
#pragma once

#include "Shell.Options.h"

#include <QWidget>

class QCheckBox;
class QGroupBox;

class TShellOptionsFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TShellOptionsFrame(QWidget* parent = nullptr);

    void LoadFromOptions(const TShellOptions& options);
    // Only the rail form and the visible sections change.
    void SaveToOptions(TShellOptions& options) const;
    QCheckBox* SectionCheckBox(TShellSection section) const;

private:
    void SectionClick();

    QCheckBox* FExpanded;
    QGroupBox* FSections;
    QCheckBox* FServers;
    QCheckBox* FUsers;
    QCheckBox* FProcesses;
    QCheckBox* FLog;
};
