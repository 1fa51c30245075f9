/*
 * Routes modal questions to one replaceable handler, held in a single function-local static that
 * Show, SetHandler and HasHandler share. Callers fill a TPromptRequest, or let ShowMessagePrompt
 * do it, and get mrNone back while no handler is installed.
 */
#include "Common.Prompts.h"

#include "Common.DebugOutput.h"

namespace CommonPrompts
{
TPromptHandler& Handler()
{
    static TPromptHandler handler;
    return handler;
}
} // namespace CommonPrompts

TPromptResult TPromptService::Show(const TPromptRequest& request)
{
    // Copy first: a handler may replace itself while its dialog is open.
    const TPromptHandler handler = CommonPrompts::Handler();
    if (!handler)
    {
        DebugOutput(QStringLiteral("Prompt without a handler: %1: %2").arg(request.Caption, request.Text));
        return TPromptResult{};
    }
    return handler(request);
}

TPromptHandler TPromptService::SetHandler(TPromptHandler handler)
{
    // The old handler is moved out before the new one goes in, so a caller can put it back by
    // passing the result to SetHandler.
    TPromptHandler previous = std::move(CommonPrompts::Handler());
    CommonPrompts::Handler() = std::move(handler);
    return previous;
}

bool TPromptService::HasHandler()
{
    return bool(CommonPrompts::Handler());
}

int ShowMessagePrompt(TMessageKind kind, const QString& caption, const QString& text, uint32_t buttons,
                      int defaultResult)
{
    TPromptRequest request;
    request.Type = TPromptType::ptMessage;
    request.Kind = kind;
    request.Caption = caption;
    request.Text = text;
    request.Buttons = buttons;
    request.DefaultResult = defaultResult;
    return TPromptService::Show(request).ModalResult;
}
