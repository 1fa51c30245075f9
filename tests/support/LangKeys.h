// Collects the translatable texts the sources use and compares them with a language file, so that a
// shipped language neither lacks a text nor keeps one nobody asks for any more.
//
// Two kinds of texts are found by reading the C++ sources:
// - message keys ([Messages]): the string literals inside a call of TLangChanger::T, TranslateText or
//   LANG_TEXT (a text kept in a table and translated later), in the first argument of TLangText (a text
//   kept as its English template), and in the text arguments of every function, lambda or constructor
//   that hands such a parameter on to a translating call (helpers such as T, Tr or a command bar's
//   SetCaption, found by reading the definitions; a constructor is called from a derived one's
//   initializers too); each caption of a comma-separated list given to WTSColumnCaptions::Translated;
// - form keys ([Translations]): a widget built with a plain literal and named through one of the
//   "...Named(widget, "objectName")" helpers inside the constructor of class TXxx is keyed
//   "Xxx.objectName.Caption", which is what TranslateComponent of that frame applies.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace LangKeys
{
struct TSourceTexts
{
    QMap<QString, QString> Messages;  // English text -> first place it is used ("file:line")
    QMap<QString, QString> FormTexts; // "Class.path.Property" -> English text
};

// Reads every .cpp and .h below the folder.
TSourceTexts CollectSourceTexts(const QString& sourceDir);
// One file's content; fileName only labels the places.
void CollectFromSource(const QString& content, const QString& fileName, TSourceTexts& texts);

struct TComparison
{
    QStringList MissingMessages; // used by the sources, absent from [Messages]
    QStringList UnusedMessages;  // in [Messages], used by no source
    QStringList MissingForms;    // the same for [Translations]
    QStringList UnusedForms;
    bool IsComplete() const;
};

// Keys are compared as the translator looks them up ("{LB}" and "{EQ}" undone in the file's keys).
TComparison CompareLanguageFile(const TSourceTexts& texts, const QString& languageFile);
// The comparison as text: one line per key, missing ones as "key=" lines ready to be filled in.
QString Describe(const TSourceTexts& texts, const TComparison& comparison);
} // namespace LangKeys
