// The window of a task prompt: a body with icon, title and text, up to three command links, and a
// footer with a verification check box and the common buttons. Geometry is laid out by hand in
// 96-dpi design pixels scaled to the form, so link and footer sizes follow the prompt's rules.
#pragma once

#include <QDialog>

#include "Common.Prompts.h"

class QCheckBox;
class QCommandLinkButton;
class QLabel;
class QPushButton;

class TDlgTaskPrompt : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgTaskPrompt(QWidget* owner = nullptr);

    // Fills and lays out the form for a ptTask request.
    void Prepare(const TPromptRequest& request);
    bool VerificationChecked() const;
    // The control that is default and focused after Prepare.
    QPushButton* DefaultControl() const { return FDefault; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    int Scale(int designPixels) const;
    int MeasureLabel(const QLabel* label, int width) const;
    QPushButton* ChooseDefault(const TPromptRequest& request) const;
    QPushButton* EscapeTarget() const;
    int LayoutFooterWidth();
    void Realign();

    QWidget* FBody = nullptr;
    QLabel* FIcon = nullptr;
    QLabel* FTitle = nullptr;
    QLabel* FText = nullptr;
    QWidget* FLinksPanel = nullptr;
    QCommandLinkButton* FLinks[3] = {};
    QWidget* FFooter = nullptr;
    QCheckBox* FVerify = nullptr;
    QWidget* FFlow = nullptr;
    // In footer order, right to left: Cancel, No, OK, Yes.
    QPushButton* FButtons[4] = {};
    QPushButton* FDefault = nullptr;
    bool FNoIsCancel = false;

    // Margins that Prepare changes, in design pixels.
    int FTitleLeft = 64;
    int FTitleBottom = 4;
    int FTextLeft = 64;
    int FTextTop = 0;
    int FFlowWidth = 0;
    int FClientWidth = 480;
};

// Shows a ptTask request modally over the active window.
TPromptResult ExecuteTaskPromptDialog(const TPromptRequest& request);
