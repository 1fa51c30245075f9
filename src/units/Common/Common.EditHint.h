// Cue texts drawn by the program inside empty edit boxes: shown while the edit is empty, enabled and
// not focused (Qt's placeholder stays visible while focused, which is not wanted here), and a note
// instead while the edit is disabled. The text is drawn by an overlay child in a colour faded toward
// the edit's background.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include "Common.Graphics.h" // BlendColors

class QWidget;
class TEditHintOverlay;

class TEditHintHook : public QObject
{
    Q_OBJECT

public:
    // edit: a QLineEdit, QPlainTextEdit or QTextEdit; the hook becomes its child and goes with it.
    TEditHintHook(QWidget* edit, float fade);
    ~TEditHintHook() override;

    QString Hint() const { return FHint; }
    void SetHint(const QString& text);
    QString Note() const { return FNote; }
    void SetNote(const QString& text);
    float Fade() const { return FFade; }
    QWidget* Edit() const { return FEdit; }

    // The text the overlay shows now; empty while it is hidden.
    QString TextToShow() const;
    QWidget* Overlay() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool EditIsEmpty() const;
    bool EditIsMultiLine() const;
    QRect FormattingRect() const;
    void Update();

    QWidget* FEdit;
    QString FHint;
    QString FNote;
    float FFade;
    QPointer<TEditHintOverlay> FOverlay;

    friend class TEditHintOverlay;
};

// The hook of an edit, creating one with the fade when it has none (an existing hook keeps its fade),
// and sets its hint. Nothing for a null edit.
void SetEditHint(QWidget* edit, const QString& text, float fade);
// Moves an edit's designed placeholder text into a hook.
void ApplyEditTextHint(QWidget* edit, float fade);
TEditHintHook* FindEditHintHook(const QWidget* edit);
