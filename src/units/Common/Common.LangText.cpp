/*
 * Makes the words anew on each call of Text: it translates the template, makes each argument and
 * fills the placeholders, trying the untranslated template when the translation does not fit.
 */
#include "Common.LangText.h"

#include "LangChanger.Core.h"

// A TLangText itself holds TLangArgs, so it cannot be a direct member here; copies of the argument
// share this one text.
TLangArg::TLangArg(const TLangText& text) : FText(std::make_shared<const TLangText>(text)) {}

TFormatArg TLangArg::Value() const
{
    return FText ? TFormatArg(FText->Text()) : *FValue;
}

TLangText::TLangText(const QString& english, QList<TLangArg> args)
    : FText(english), FArgs(std::move(args)), FTranslated(true)
{
}

TLangText::TLangText(const char* english, QList<TLangArg> args) : TLangText(QString::fromUtf8(english), std::move(args))
{
}

TLangText TLangText::Plain(const QString& text, QList<TLangArg> args)
{
    TLangText plain;
    plain.FText = text;
    plain.FArgs = std::move(args);
    return plain;
}

QString TLangText::Text() const
{
    QString translated = FTranslated && !FText.isEmpty() ? TLangChanger::T(FText) : FText;
    // Without arguments Format is not called, so placeholder characters in the text stay as they
    // are.
    if (FArgs.isEmpty())
        return translated;
    TFormatArgs args;
    args.reserve(FArgs.size());
    for (const TLangArg& arg : FArgs)
        args.append(arg.Value());
    // Making a text never throws into its caller.
    for (const QString& format : {translated, FText})
    {
        try
        {
            return Format(format, args);
        }
        catch (const EFormatError&)
        {
        }
    }
    return FText;
}
