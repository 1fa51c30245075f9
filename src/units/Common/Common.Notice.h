// Telling the user that an action of theirs is done ("Exported 42 rows to ...", "Deleted 3 user profiles"):
// one line per window shows the latest such notice, the main window's status bar or a dialog's own line beside
// its buttons, so that an export or a change never ends without a word.
#pragma once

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
// to the first top-level window that has one, the main window. Nothing happens when there is none.
void ShowNotice(QWidget* origin, const QString& text);
// The text the notice line of origin's window shows, else empty (for tests).
QString NoticeText(QWidget* origin);
