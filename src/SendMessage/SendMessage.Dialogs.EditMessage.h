// The modal editor in which the operator composes a pop-up message: title, text, type, optional close after a
// time-out, a preview sent to the operator's own session, and the presets menu.
#pragma once

#include "SendMessage.Types.h"

#include <QDialog>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QSpinBox;
class QToolButton;
class TPreset;
class TPresetsManager;

class TDlgEditMessage : public QDialog
{
public:
    explicit TDlgEditMessage(QWidget* owner = nullptr);
    ~TDlgEditMessage() override;

    int MessageTypeIndex() const;
    // An index outside the items is ignored.
    void SetMessageTypeIndex(int value);
    TMsgType GetMessageTypeEnum() const;
    void SetMessageTypeEnum(TMsgType value);
    // The message-box style of the selected type.
    uint32_t GetMessageType() const;
    // Seconds; 0 while the time-out is off. Setting a value above 0 switches it on and shows it in the largest
    // exact unit; 0 or less switches it off and shows 10 minutes.
    int32_t MessageTimeOut() const;
    void SetMessageTimeOut(int32_t seconds);

    void SetLabel(const QString& text);
    QString Title() const;
    void SetTitle(const QString& title);
    QStringList MessageLines() const;
    void SetMessageLines(const QStringList& lines);
    // The message text with line breaks.
    QString MessageText() const;

    // Null when the presets store could not be opened.
    TPresetsManager* PresetsManager() const { return FManager.get(); }
    void ApplyPreset(const TPreset* preset);
    // Opens the presets menu under the presets button.
    void ShowPresetsMenu();
    // Re-evaluates every action's enabled state.
    void UpdateActions();

protected:
    virtual void SendExecute();
    virtual bool SendUpdate() const;

    void PreviewExecute();
    void NewMessageExecute();
    void AddMessageToPresetExecute();
    void ApplyTimeoutEnabled();

    QLabel* gbMessage;
    QToolButton* sbPresets;
    QComboBox* cmbMessageType;
    QLineEdit* edTitle;
    QPlainTextEdit* mMessage;
    QCheckBox* cbTimeout;
    QSpinBox* edTimeout;
    QComboBox* cmbTimeoutType;
    QToolButton* btnSend;
    QMenu* pmPresets;
    QMenu* pmButtonSend;
    QAction* actMessageSend;
    QAction* actTimeOutEnable;
    QAction* actMessagePreview;
    QAction* actNewMessage;
    QAction* acttAddMessageToPreset;

private:
    std::unique_ptr<TPresetsManager> FManager;
};

// Shows the editor with the stored defaults, the given type index and time-out, label and caption (when not
// empty). On Send: the stored defaults take title and text (delimited form), title and text come back with
// their variables replaced, the type index and time-out as chosen; true when the text is not empty.
bool ExecuteSendMessageDialog(QString& title, QString& text, int& messageTypeIndex, int& timeout, const QString& label,
                              const QString& caption);
