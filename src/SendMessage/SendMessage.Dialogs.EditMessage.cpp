#include "SendMessage.Dialogs.EditMessage.h"

#include "Common.Defaults.h"
#include "Common.Prompts.h"
#include "LangChanger.h"
#include "SendMessage.Manager.h"
#include "SendMessage.Presets.Dialogs.EditPreset.h"
#include "SendMessage.Presets.Dialogs.SelectCategory.h"
#include "SendMessage.Presets.Manager.h"
#include "SendMessage.TimeConverter.h"
#include "SendMessage.UI.Utils.h"
#include "SendMessage.VariableParser.h"
#include "SendMessage.WinAPI.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace EditMessageDialog
{
QAction* NewAction(QWidget* owner, const char* name, const char* caption, const QKeySequence& shortcut)
{
    auto* action = new QAction(TLangChanger::T(QString::fromLatin1(caption)), owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(action->text());
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    owner->addAction(action);
    return action;
}
} // namespace EditMessageDialog

TDlgEditMessage::TDlgEditMessage(QWidget* owner) : QDialog(owner)
{
    using EditMessageDialog::NewAction;
    setObjectName(QStringLiteral("DlgEditMessage"));
    setWindowTitle(TLangChanger::T(QStringLiteral("Send message")));

    gbMessage = new QLabel(TLangChanger::T(QStringLiteral("Send message to all selected users")), this);
    gbMessage->setObjectName(QStringLiteral("gbMessage"));
    sbPresets = new QToolButton(this);
    sbPresets->setObjectName(QStringLiteral("sbPresets"));
    sbPresets->setText(QStringLiteral("\u2630"));
    sbPresets->setToolTip(TLangChanger::T(QStringLiteral("Presets")));
    sbPresets->setAutoRaise(true);
    cmbMessageType = new QComboBox(this);
    cmbMessageType->setObjectName(QStringLiteral("cmbMessageType"));
    TMessageTypeUIHelper::FillMessageTypeComboBox(cmbMessageType);
    edTitle = new QLineEdit(this);
    edTitle->setObjectName(QStringLiteral("edTitle"));
    edTitle->setPlaceholderText(TLangChanger::T(QStringLiteral("Message title")));
    edTitle->setToolTip(TLangChanger::T(QStringLiteral("Title")));
    edTitle->setClearButtonEnabled(true);
    mMessage = new QPlainTextEdit(this);
    mMessage->setObjectName(QStringLiteral("mMessage"));
    mMessage->setTabChangesFocus(true);
    cbTimeout = new QCheckBox(TLangChanger::T(QStringLiteral("Close message after")), this);
    cbTimeout->setObjectName(QStringLiteral("cbTimeout"));
    edTimeout = new QSpinBox(this);
    edTimeout->setObjectName(QStringLiteral("edTimeout"));
    edTimeout->setRange(1, 60);
    edTimeout->setValue(1);
    cmbTimeoutType = new QComboBox(this);
    cmbTimeoutType->setObjectName(QStringLiteral("cmbTimeoutType"));
    cmbTimeoutType->addItems({TLangChanger::T(QStringLiteral("seconds")), TLangChanger::T(QStringLiteral("minutes")),
                              TLangChanger::T(QStringLiteral("hours"))});

    actMessageSend = NewAction(this, "actMessageSend", "Send message", QKeySequence(Qt::CTRL | Qt::Key_Return));
    actTimeOutEnable = NewAction(this, "actTimeOutEnable", "Close message after", QKeySequence());
    actTimeOutEnable->setCheckable(true);
    actMessagePreview =
        NewAction(this, "actMessagePreview", "Preview message", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return));
    actNewMessage = NewAction(this, "actNewMessage", "New message", QKeySequence(Qt::CTRL | Qt::Key_N));
    acttAddMessageToPreset = NewAction(this, "acttAddMessageToPreset", "Add message to presets",
                                       QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Return));

    pmButtonSend = new QMenu(this);
    pmButtonSend->setObjectName(QStringLiteral("pmButtonSend"));
    pmButtonSend->addAction(actMessagePreview);
    pmButtonSend->addAction(actNewMessage);
    pmButtonSend->addAction(acttAddMessageToPreset);
    btnSend = new QToolButton(this);
    btnSend->setObjectName(QStringLiteral("btnSend"));
    btnSend->setDefaultAction(actMessageSend);
    btnSend->setMenu(pmButtonSend);
    btnSend->setPopupMode(QToolButton::MenuButtonPopup);
    btnSend->setToolButtonStyle(Qt::ToolButtonTextOnly);
    pmPresets = new QMenu(this);
    pmPresets->setObjectName(QStringLiteral("pmPresets"));

    auto* top = new QHBoxLayout;
    top->addWidget(gbMessage, 1);
    top->addWidget(sbPresets);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(cmbMessageType);
    titleRow->addWidget(edTitle, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cbTimeout);
    bottom->addWidget(edTimeout);
    bottom->addWidget(cmbTimeoutType);
    bottom->addStretch(1);
    bottom->addWidget(btnSend);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(titleRow);
    layout->addWidget(mMessage, 1);
    layout->addLayout(bottom);
    resize(480, 320);

    connect(actMessageSend, &QAction::triggered, this,
            [this]
            {
                if (SendUpdate())
                    SendExecute();
            });
    connect(cbTimeout, &QCheckBox::toggled, actTimeOutEnable, &QAction::setChecked);
    connect(actTimeOutEnable, &QAction::toggled, this,
            [this](bool checked)
            {
                cbTimeout->setChecked(checked);
                ApplyTimeoutEnabled();
            });
    connect(actMessagePreview, &QAction::triggered, this, [this] { PreviewExecute(); });
    connect(actNewMessage, &QAction::triggered, this, [this] { NewMessageExecute(); });
    connect(acttAddMessageToPreset, &QAction::triggered, this, [this] { AddMessageToPresetExecute(); });
    connect(sbPresets, &QToolButton::clicked, this, [this] { ShowPresetsMenu(); });
    connect(edTitle, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    connect(mMessage, &QPlainTextEdit::textChanged, this, [this] { UpdateActions(); });

    try
    {
        FManager = std::make_unique<TPresetsManager>(DatabasePath, DefaultDir + QStringLiteral("message_presets.sql"));
        FManager->OnPresetSelected = [this](TCategorizedMenuBuilderBase*, TPreset* preset) { ApplyPreset(preset); };
        FManager->SetupPopupMenu(pmPresets);
    }
    catch (const std::exception& e)
    {
        // The editor still composes and sends; only the presets are unavailable.
        FManager.reset();
        ShowMessagePrompt(TMessageKind::mkError, QString(), ExceptionMessage(e));
    }
    ApplyTimeoutEnabled();
    UpdateActions();
}

TDlgEditMessage::~TDlgEditMessage() = default;

int TDlgEditMessage::MessageTypeIndex() const
{
    return cmbMessageType->currentIndex();
}

void TDlgEditMessage::SetMessageTypeIndex(int value)
{
    if (value >= 0 && value < cmbMessageType->count())
        cmbMessageType->setCurrentIndex(value);
}

TMsgType TDlgEditMessage::GetMessageTypeEnum() const
{
    return TMessageTypeUIHelper::GetMessageTypeFromComboBox(cmbMessageType);
}

void TDlgEditMessage::SetMessageTypeEnum(TMsgType value)
{
    TMessageTypeUIHelper::SetComboBoxFromMessageType(cmbMessageType, value);
}

uint32_t TDlgEditMessage::GetMessageType() const
{
    return MsgTypeToMessageBoxStyle(GetMessageTypeEnum());
}

int32_t TDlgEditMessage::MessageTimeOut() const
{
    if (!cbTimeout->isChecked())
        return 0;
    return TTimeConverter::ToSeconds(edTimeout->value(),
                                     TTimeConverter::IndexToTimeUnit(cmbTimeoutType->currentIndex()));
}

void TDlgEditMessage::SetMessageTimeOut(int32_t seconds)
{
    int32_t value = 10;
    TTimeUnit unit = TTimeUnit::tuMinutes;
    if (seconds > 0)
        TTimeConverter::FromSeconds(seconds, value, unit);
    // A value beyond the box's 60 (90 seconds) is clamped by the box: it then shows 60 of that unit.
    edTimeout->setValue(value);
    cmbTimeoutType->setCurrentIndex(TTimeConverter::TimeUnitToIndex(unit));
    cbTimeout->setChecked(seconds > 0);
    ApplyTimeoutEnabled();
}

void TDlgEditMessage::SetLabel(const QString& text)
{
    gbMessage->setText(text);
}

QString TDlgEditMessage::Title() const
{
    return edTitle->text();
}

void TDlgEditMessage::SetTitle(const QString& title)
{
    edTitle->setText(title);
}

QStringList TDlgEditMessage::MessageLines() const
{
    const QString text = mMessage->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

void TDlgEditMessage::SetMessageLines(const QStringList& lines)
{
    mMessage->setPlainText(lines.join(u'\n'));
}

QString TDlgEditMessage::MessageText() const
{
    return MessageLines().join(QStringLiteral("\r\n"));
}

void TDlgEditMessage::ApplyPreset(const TPreset* preset)
{
    if (!preset)
        return;
    edTitle->setText(preset->MessageTitle());
    mMessage->setPlainText(preset->MessageText());
    SetMessageTypeEnum(preset->MessageType());
}

void TDlgEditMessage::ShowPresetsMenu()
{
    if (!FManager)
        return;
    pmPresets->popup(sbPresets->mapToGlobal(QPoint(sbPresets->width(), sbPresets->height())));
}

void TDlgEditMessage::UpdateActions()
{
    const bool hasText = !mMessage->toPlainText().isEmpty();
    const bool hasAny = hasText || !edTitle->text().isEmpty();
    actMessageSend->setEnabled(SendUpdate());
    actTimeOutEnable->setEnabled(hasText);
    actMessagePreview->setEnabled(hasText);
    actNewMessage->setEnabled(hasAny);
    acttAddMessageToPreset->setEnabled(hasAny && FManager);
    sbPresets->setEnabled(FManager != nullptr);
    ApplyTimeoutEnabled();
}

void TDlgEditMessage::ApplyTimeoutEnabled()
{
    const bool on = cbTimeout->isChecked() && cbTimeout->isEnabled();
    edTimeout->setEnabled(on);
    cmbTimeoutType->setEnabled(on);
}

void TDlgEditMessage::SendExecute()
{
    done(QDialog::Accepted);
}

bool TDlgEditMessage::SendUpdate() const
{
    return !mMessage->toPlainText().isEmpty();
}

void TDlgEditMessage::PreviewExecute()
{
    SendMessageToCurrentSession(TMessageVariableParser::ParseVariables(Title()),
                                TMessageVariableParser::ParseVariables(MessageText()), GetMessageType(),
                                uint32_t(MessageTimeOut()));
}

void TDlgEditMessage::NewMessageExecute()
{
    edTitle->clear();
    mMessage->clear();
    SetMessageTypeEnum(TMsgType::msgtNone);
    cbTimeout->setChecked(false);
    edTitle->setFocus();
}

void TDlgEditMessage::AddMessageToPresetExecute()
{
    if (!FManager)
        return;
    FManager->FinishLoading();
    if (FManager->Categories().Count() == 0)
    {
        ShowMessagePrompt(TMessageKind::mkWarning, QString(),
                          TLangChanger::T(QStringLiteral("No categories available. Create a category first.")));
        return;
    }
    QString name;
    QString title = Title();
    QString text = mMessage->toPlainText();
    TMsgType type = GetMessageTypeEnum();
    if (!ExecutePresetEditDialog(name, title, text, type))
        return;
    QStringList names;
    for (const auto& category : FManager->Categories())
        names << category->Name();
    int index = 0;
    if (!ExecuteSelectCategoryDialog(TLangChanger::T(QStringLiteral("Select Category")),
                                     TLangChanger::T(QStringLiteral("Select a category to save the preset:")), names,
                                     index) ||
        index < 0 || index >= names.size())
        return;
    FManager->Categories()[index]->AddPreset(name, title, text, type);
    if (FManager->AutoSave())
        FManager->SaveToDatabase();
}

bool ExecuteSendMessageDialog(QString& title, QString& text, int& messageTypeIndex, int& timeout, const QString& label,
                              const QString& caption)
{
    TDlgEditMessage dialog(QApplication::activeWindow());
    LocalizeForm(&dialog);
    const TSendMessageOptions defaults = SendMessageManagerInstance().GetOptions();
    dialog.SetTitle(defaults.Title);
    dialog.SetMessageLines(DelimitedTextToLines(defaults.Text));
    dialog.SetMessageTypeIndex(messageTypeIndex);
    dialog.SetMessageTimeOut(timeout);
    dialog.SetLabel(label);
    if (!caption.isEmpty())
        dialog.setWindowTitle(caption);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    TSendMessageOptions stored = SendMessageManagerInstance().GetOptions();
    stored.Title = dialog.Title();
    stored.Text = LinesToDelimitedText(dialog.MessageLines());
    SendMessageManagerInstance().ApplyOptions(stored);
    title = TMessageVariableParser::ParseVariables(dialog.Title());
    text = TMessageVariableParser::ParseVariables(dialog.MessageText());
    messageTypeIndex = dialog.MessageTypeIndex();
    timeout = dialog.MessageTimeOut();
    return !text.isEmpty();
}
