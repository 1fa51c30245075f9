/*
 * Supplies icons for the message dialogs from the current application style and ties a combo box
 * to TMsgType. The helper relies on the box being filled by FillMessageTypeComboBox, since reading
 * and setting the type use nothing but the item index.
 */
#include "SendMessage.UI.Utils.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QStyle>

QIcon MessageImage(const QString& imageName)
{
    QStyle* style = QApplication::style();
    if (imageName == u"info")
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    if (imageName == u"warning")
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    if (imageName == u"error")
        return style->standardIcon(QStyle::SP_MessageBoxCritical);
    if (imageName == u"folder")
        return style->standardIcon(QStyle::SP_DirClosedIcon);
    if (imageName == u"opened-folder")
        return style->standardIcon(QStyle::SP_DirOpenIcon);
    // The image name "none" ends up here as well, so that type is listed without an icon.
    return QIcon();
}

void TMessageTypeUIHelper::FillMessageTypeComboBox(QComboBox* comboBox, bool withImages)
{
    if (!comboBox)
        return;
    // Cleared first so that a second fill, for example after a language change, does not add the
    // types twice.
    comboBox->clear();
    for (int i = 0; i < MsgTypeCount; ++i)
    {
        const auto type = TMsgType(i);
        comboBox->addItem(withImages ? MessageImage(MsgTypeImageName(type)) : QIcon(), MsgTypeDisplayName(type));
    }
    if (comboBox->count() > 0)
        comboBox->setCurrentIndex(0);
    // Wide enough for the longest type name (translations run longer), here and in the popup list.
    comboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    comboBox->view()->setTextElideMode(Qt::ElideRight);
    // The column's size hint covers the contents only, so the frame is added for the left and
    // right edges.
    comboBox->view()->setMinimumWidth(comboBox->view()->sizeHintForColumn(0) + 2 * comboBox->view()->frameWidth());
}

TMsgType TMessageTypeUIHelper::GetMessageTypeFromComboBox(const QComboBox* comboBox)
{
    if (!comboBox || comboBox->currentIndex() < 0)
        return TMsgType::msgtNone;
    // The index is taken as the ordinal; an index past the known types gives msgtNone.
    return MsgTypeFromInteger(comboBox->currentIndex());
}

void TMessageTypeUIHelper::SetComboBoxFromMessageType(QComboBox* comboBox, TMsgType type)
{
    if (comboBox)
        comboBox->setCurrentIndex(int(type));
}
