// Telling the user that an action of theirs is done ("Exported 42 rows to ...", "Deleted 3 user profiles"):
// one line per window shows the latest such notice, the main window's status bar or a dialog's own line beside
// its buttons, so that an export or a change never ends without a word.
#pragma once

#include "Common.LangText.h"

#include <QLabel>
#include <QString>

class QWidget;

// A dialog's notice line: one line of text that takes no room of its own (a long path does not widen the
// dialog); a text too long for it is elided in the middle and shows whole as the tooltip.
class TNoticeLine : public QLabel
{
public:
    explicit TNoticeLine(QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Makes the label the notice line of its window (the main window marks its status panel so).
void MarkNoticeLine(QLabel* label);
// Shows the text in the notice line of the window that holds origin; a window without one (or no origin) passes it
// to the first top-level window that has one, the main window. Nothing happens when there is none. The line
// follows a switch of the language.
void ShowNotice(QWidget* origin, const TLangText& text);

// Shows the text in the label and keeps it as a TLangText there, so that RetranslateShownTexts makes it again in
// another language, for as long as the label shows it (a text written into the label otherwise ends that).
void ShowLangText(QLabel* label, const TLangText& text);
// What the label shows: the TLangText it was given while it still shows that, else its words as they stand.
TLangText ShownLangText(const QLabel* label);
// Makes the texts of every label of every window that ShowLangText filled again, in the language of the moment.
void RetranslateShownTexts();
// The text the notice line of origin's window shows, else empty (for tests).
QString NoticeText(QWidget* origin);
