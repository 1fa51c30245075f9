// Unit-level shortcuts of the translator and the redraw bracket around a form's bulk changes.
#pragma once

#include "LangChanger.Core.h"
#include "LangChanger.Manager.h"

#include <QPointer>
#include <QWidget>

// TLangChanger::T.
QString TranslateText(const QString& message);
// Translates one form (every open form when null) while the engine exists; nothing otherwise.
void LocalizeForm(QWidget* form);

// A control that re-applies its own run-time texts after the language changed.
class ILanguageChangeAware
{
public:
    virtual ~ILanguageChangeAware() = default;
    virtual void LanguageChanged() = 0;
};

// Switches painting of a visible form off around a bulk change, so that it repaints once at the end.
// Inside an outer bracket (painting already off) it does nothing.
struct TFormUpdateHelper
{
    QPointer<QWidget> FForm;
    bool FWasVisible = false; // painting was switched off here

    static TFormUpdateHelper BeginUpdate(QWidget* form);
    void EndUpdate();
};
