/*
 * Wraps the shared message-defaults manager as the window feature "Messages".
 */
#include "SendMessage.Feature.h"

#include "SendMessage.Manager.h"

std::unique_ptr<TWindowFeature> MessagesFeature()
{
    return ManagerFeature<TSendMessageManager, SendMessageManagerInstance>("Messages");
}
