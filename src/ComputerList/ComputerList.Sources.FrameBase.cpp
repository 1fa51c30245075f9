/*
 * Builds the common part of an option frame: a vertical layout with the translated description on
 * top and a form below, to which the Add calls append rows. Derived frames keep the returned
 * pointers to read the controls later, while Qt's parent chain owns them.
 */
#include "ComputerList.Sources.FrameBase.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "LangChanger.Core.h"

TSourceFrameBase::TSourceFrameBase(QWidget* owner, const QString& description) : QWidget(owner)
{
    FLayout = new QVBoxLayout(this);
    FLayout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(TLangChanger::T(description), this);
    label->setObjectName(QStringLiteral("lblDescription"));
    label->setWordWrap(true);
    FLayout->addWidget(label);
    // Made without a parent; addLayout below hands it to FLayout.
    FForm = new QFormLayout;
    FForm->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    FLayout->addLayout(FForm);
}

QLineEdit* TSourceFrameBase::AddEdit(const QString& caption, const QString& objectName, const QString& hint)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    FForm->addRow(TLangChanger::T(caption), edit);
    return edit;
}

QCheckBox* TSourceFrameBase::AddCheck(const QString& caption, const QString& objectName, bool checked)
{
    auto* check = new QCheckBox(TLangChanger::T(caption), this);
    check->setObjectName(objectName);
    check->setChecked(checked);
    // A lone widget spans both columns, since the box carries its own caption.
    FForm->addRow(check);
    return check;
}

#include "moc_ComputerList.Sources.FrameBase.cpp"
