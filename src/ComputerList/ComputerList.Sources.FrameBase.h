// What the option frames of the discovery sources share: the description line on top, a form of
// options below it, and the two calls the discovery wizard makes.
#pragma once

#include <QWidget>

#include "Common.Exception.h"
#include "ComputerList.Sources.Base.h"

class QCheckBox;
class QFormLayout;
class QLineEdit;
class QVBoxLayout;

// A frame handed a source of another class.
KORVANE_DECLARE_EXCEPTION(EInvalidCast, Exception)

class TSourceFrameBase : public QWidget
{
    Q_OBJECT

public:
    TSourceFrameBase(QWidget* owner, const QString& description);

    // Copies the controls into the source's options; a source of another class raises EInvalidCast.
    virtual void ApplyToSource(TComputerSourceBase& source) const = 0;
    // Whether the options allow a search; the frames without a check always allow one.
    virtual bool Validate() const { return true; }

protected:
    QVBoxLayout* FrameLayout() const { return FLayout; }
    // A labelled row of the options form, in the order of the calls.
    QLineEdit* AddEdit(const QString& caption, const QString& objectName, const QString& hint);
    QCheckBox* AddCheck(const QString& caption, const QString& objectName, bool checked);
    QFormLayout* Form() const { return FForm; }

    template <typename T> static T& SourceAs(TComputerSourceBase& source)
    {
        auto* typed = dynamic_cast<T*>(&source);
        if (!typed)
            throw EInvalidCast(QStringLiteral("Invalid class typecast"));
        return *typed;
    }

private:
    QVBoxLayout* FLayout;
    QFormLayout* FForm;
};
