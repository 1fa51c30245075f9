// Binds the message type to a combo box: one item per type in ordinal order, so the index is the ordinal.
#pragma once

#include "SendMessage.Types.h"

class QComboBox;

class TMessageTypeUIHelper
{
public:
    // Fills the combo (captions translated) and selects the first item. With images, "info", "warning" and
    // "error" get the style's message icons; "none" has no image. Nothing for a null combo.
    static void FillMessageTypeComboBox(QComboBox* comboBox, bool withImages = true);
    // The selected type; msgtNone when nothing is selected.
    static TMsgType GetMessageTypeFromComboBox(const QComboBox* comboBox);
    static void SetComboBoxFromMessageType(QComboBox* comboBox, TMsgType type);
};

// The icon of an image name of the message dialogs ("info", "warning", "error", "folder", "opened-folder");
// a null icon for any other name.
class QIcon;
QIcon MessageImage(const QString& imageName);
