// A text for the user kept as its English template and its arguments instead of as finished words, so that it
// can be made again in another language: a status line or notice that shows one follows a live switch of the
// language (Common.Notice.h). An argument is a value (a name, a path, a number) or a text of the same kind
// (an action's caption inside "Done: ...").
#pragma once

#include "Common.Format.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class TLangText;

// One argument of a TLangText: a value as Format takes it, or a text made in the language of the moment.
class TLangArg
{
public:
    template <typename T,
              std::enable_if_t<std::is_constructible_v<TFormatArg, T> && !std::is_same_v<std::decay_t<T>, TLangText>,
                               int> = 0>
    TLangArg(T&& value) : FValue(TFormatArg(std::forward<T>(value)))
    {
    }
    TLangArg(const TLangText& text);

    // The value, a text argument made in the current language.
    TFormatArg Value() const;

private:
    std::optional<TFormatArg> FValue;
    std::shared_ptr<const TLangText> FText;
};

class TLangText
{
public:
    TLangText() = default;
    // The English template, translated and filled with the arguments each time the text is made. Mark a literal
    // with LANG_TEXT so that the language files know it.
    explicit TLangText(const QString& english, QList<TLangArg> args = {});
    explicit TLangText(const char* english, QList<TLangArg> args = {});
    // A text shown as it stands, in every language (a path, a name, words from outside the program); with
    // arguments, a format the same in every language filled with them.
    static TLangText Plain(const QString& text, QList<TLangArg> args = {});

    // The words in the language of the moment. A translation whose placeholders do not fit the arguments gives
    // the English template filled instead; one that does not fit either gives the template as it stands.
    QString Text() const;
    bool IsEmpty() const { return FText.isEmpty(); }
    // The English template, or the plain text.
    const QString& Source() const { return FText; }

private:
    QString FText;
    QList<TLangArg> FArgs;
    bool FTranslated = false;
};

Q_DECLARE_METATYPE(TLangText)
