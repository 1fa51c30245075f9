// The widget side of the translator: applying [Translations] keys to forms, frames and components,
// and exporting a form's texts into a language file.
//
// Keys keep the language file's format "ClassName.path.Property":
// - ClassName is matched against TLangChanger::ClassChainNames: our classes without the leading "T"
//   ("DlgTaskPrompt"), then generic names for the Qt base ("Form" for dialogs and main windows,
//   "Frame" for QWidget/QFrame subclasses, then "WinControl", "Control", "Component", ...).
// - Each path segment names a child by objectName (ASCII letters case-insensitive, nearest first),
//   so "btnCancel" reaches the button wherever it sits below the form; a frame's children are also
//   reachable through the frame's name.
// - The last segment is one of the property names below, mapped onto Qt properties:
//     Caption   window title of a window or dock; tab text of a tab page; title of a group box or
//               menu; text of a button, label or action
//     Hint      toolTip
//     TextHint  placeholderText (line edits, text edits, combo boxes)
//     Items     the items of a combo box or list widget, joined by the separator
//     Font.Size the point size of a widget's font (Font is walked into like an object property)
//   A property name that does not apply to the object is skipped silently, as is a value that does
//   not parse as an integer where one is needed.
#include "LangChanger.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMetaProperty>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

#include <deque>
#include <optional>
#include <vector>

#include "Common.AsciiText.h"

namespace LangChangerUi
{
const QString TranslationsSection = QStringLiteral("Translations");

enum class TPropertyKind
{
    pkString,
    pkStringList,
    pkInteger,
    pkObject // walked into: its members are the next segment
};

struct TTranslatableProperty
{
    QString Name;
    TPropertyKind Kind;
    // The current value as the export writes it; none when the object has no such property.
    std::function<std::optional<QString>(QObject*)> Get;
    // Sets the value when the object has the property and the value fits.
    std::function<void(QObject*, const QString&, QChar separator)> Set;
    std::function<bool(QObject*)> AppliesTo; // pkObject only
    std::vector<TTranslatableProperty> Members;
};

QTabWidget* TabWidgetOfPage(QWidget* widget)
{
    auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget());
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    return (tabs && tabs->indexOf(widget) >= 0) ? tabs : nullptr;
}

// The Qt property a Caption key writes, or none; tab pages are handled apart.
const char* CaptionProperty(QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if ((widget && widget->isWindow()) || qobject_cast<QDockWidget*>(object))
        return "windowTitle";
    if (qobject_cast<QGroupBox*>(object) || qobject_cast<QMenu*>(object))
        return "title";
    if (qobject_cast<QAbstractButton*>(object) || qobject_cast<QLabel*>(object) || qobject_cast<QAction*>(object))
        return "text";
    return nullptr;
}

std::optional<QString> GetCaption(QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && !widget->isWindow())
        if (QTabWidget* tabs = TabWidgetOfPage(widget))
            return tabs->tabText(tabs->indexOf(widget));
    if (const char* property = CaptionProperty(object))
        return object->property(property).toString();
    return std::nullopt;
}

void SetCaption(QObject* object, const QString& value, QChar)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && !widget->isWindow())
        if (QTabWidget* tabs = TabWidgetOfPage(widget))
        {
            tabs->setTabText(tabs->indexOf(widget), value);
            return;
        }
    if (const char* property = CaptionProperty(object))
        object->setProperty(property, value);
}

bool HasStringProperty(QObject* object, const char* name)
{
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfProperty(name);
    return index >= 0 && meta->property(index).isWritable() &&
           meta->property(index).metaType().id() == QMetaType::QString;
}

TTranslatableProperty StringProperty(const QString& keyName, const char* qtName)
{
    return {keyName,
            TPropertyKind::pkString,
            [qtName](QObject* object) -> std::optional<QString>
            {
                if (!HasStringProperty(object, qtName))
                    return std::nullopt;
                return object->property(qtName).toString();
            },
            [qtName](QObject* object, const QString& value, QChar)
            {
                if (HasStringProperty(object, qtName))
                    object->setProperty(qtName, value);
            },
            {},
            {}};
}

void SetItems(QObject* object, const QString& value, QChar separator)
{
    const QStringList items = SplitDelimitedText(value, separator);
    if (auto* combo = qobject_cast<QComboBox*>(object))
    {
        // The same number of items: rename in place, which keeps the selection and item data.
        if (combo->count() == items.size())
            for (int i = 0; i < items.size(); ++i)
                combo->setItemText(i, items[i]);
        else
        {
            combo->clear();
            combo->addItems(items);
        }
    }
    else if (auto* list = qobject_cast<QListWidget*>(object))
    {
        if (list->count() == items.size())
            for (int i = 0; i < items.size(); ++i)
                list->item(i)->setText(items[i]);
        else
        {
            list->clear();
            list->addItems(items);
        }
    }
}

std::optional<QString> GetFontSize(QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || widget->font().pointSize() <= 0)
        return std::nullopt;
    return QString::number(widget->font().pointSize());
}

void SetFontSize(QObject* object, const QString& value, QChar)
{
    auto* widget = qobject_cast<QWidget*>(object);
    bool ok = false;
    const int size = value.toInt(&ok);
    if (!widget || !ok || size <= 0)
        return;
    QFont font = widget->font();
    font.setPointSize(size);
    widget->setFont(font);
}

const std::vector<TTranslatableProperty>& Registry()
{
    static const std::vector<TTranslatableProperty> registry = []
    {
        std::vector<TTranslatableProperty> properties;
        properties.push_back({QStringLiteral("Caption"), TPropertyKind::pkString, &GetCaption, &SetCaption, {}, {}});
        properties.push_back(StringProperty(QStringLiteral("Hint"), "toolTip"));
        properties.push_back(StringProperty(QStringLiteral("TextHint"), "placeholderText"));
        // Items are read from language files but not exported: the export never wrote lists.
        properties.push_back({QStringLiteral("Items"), TPropertyKind::pkStringList, {}, &SetItems, {}, {}});
        TTranslatableProperty font{QStringLiteral("Font"),
                                   TPropertyKind::pkObject,
                                   {},
                                   {},
                                   [](QObject* object) { return object->isWidgetType(); },
                                   {}};
        font.Members.push_back({QStringLiteral("Size"), TPropertyKind::pkInteger, &GetFontSize, &SetFontSize, {}, {}});
        properties.push_back(std::move(font));
        return properties;
    }();
    return registry;
}

const TTranslatableProperty* FindProperty(const std::vector<TTranslatableProperty>& properties, QStringView name)
{
    for (const TTranslatableProperty& property : properties)
        if (SameTextAscii(property.Name, name))
            return &property;
    return nullptr;
}

// The nearest descendant with this objectName (breadth first).
QObject* FindChildByName(QObject* owner, QStringView name)
{
    std::deque<QObject*> pending(owner->children().cbegin(), owner->children().cend());
    while (!pending.empty())
    {
        QObject* object = pending.front();
        pending.pop_front();
        if (SameTextAscii(object->objectName(), name))
            return object;
        pending.insert(pending.end(), object->children().cbegin(), object->children().cend());
    }
    return nullptr;
}

void ApplyPropertyPath(QObject* component, const QString& path, const QString& value, QChar separator)
{
    if (!component || path.isEmpty())
        return;
    QObject* current = component;
    const std::vector<TTranslatableProperty>* properties = &Registry();
    QStringView rest(path);
    for (qsizetype dot = rest.indexOf(u'.'); dot >= 0; dot = rest.indexOf(u'.'))
    {
        const QStringView head = rest.left(dot);
        rest = rest.mid(dot + 1);
        if (properties == &Registry())
            if (QObject* child = FindChildByName(current, head))
            {
                current = child;
                continue;
            }
        const TTranslatableProperty* property = FindProperty(*properties, head);
        if (!property || property->Kind != TPropertyKind::pkObject || !property->AppliesTo(current))
            return;
        properties = &property->Members;
    }
    const TTranslatableProperty* property = FindProperty(*properties, rest);
    if (property && property->Set)
        property->Set(current, value, separator);
}

// A button that shows an action takes its caption and hint from it: they are the action's to export.
bool HasAssignedAction(QObject* object)
{
    auto* button = qobject_cast<QToolButton*>(object);
    return button && button->defaultAction();
}

void SaveMembers(QObject* object, const QString& prefix, const std::vector<TTranslatableProperty>& properties,
                 TSaveKind saveKind, TLngIniFile& ini)
{
    for (const TTranslatableProperty& property : properties)
    {
        const QString key = prefix + u'.' + property.Name;
        switch (property.Kind)
        {
        case TPropertyKind::pkString:
        {
            if (!saveKind.Contains(TSaveKindProperties::skStringProperties))
                break;
            if ((property.Name == u"Caption" || property.Name == u"Hint") && HasAssignedAction(object))
                break;
            const std::optional<QString> value = property.Get(object);
            if (value && !value->trimmed().isEmpty())
                ini.SetValue(TranslationsSection, key, EscapeLangValue(*value));
            break;
        }
        case TPropertyKind::pkInteger:
        {
            if (!saveKind.Contains(TSaveKindProperties::skIntegerProperties))
                break;
            if (const std::optional<QString> value = property.Get(object))
                ini.SetValue(TranslationsSection, key, *value);
            break;
        }
        case TPropertyKind::pkObject:
            if (property.AppliesTo(object))
                SaveMembers(object, key, property.Members, saveKind, ini);
            break;
        case TPropertyKind::pkStringList:
            break;
        }
    }
}

QList<QWidget*> OpenForms()
{
    QList<QWidget*> forms;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(widget) || qobject_cast<QMainWindow*>(widget))
            forms.append(widget);
    return forms;
}
} // namespace LangChangerUi

void TLangChanger::TranslateComponent(QObject* component)
{
    if (!component || !HasLanguage())
        return;
    // A snapshot of the entries: no lock is held while setters run, so a slot they trigger may
    // translate, or even load another language.
    const TPropertyEntries entries = EntriesForClassChain(ClassChainNames(component));
    const QString separator = Separator();
    const QChar delimiter = separator.isEmpty() ? QChar(u',') : separator.front();
    for (const auto& [path, value] : entries)
        LangChangerUi::ApplyPropertyPath(component, path, value, delimiter);
}

void TLangChanger::TranslateForm(QWidget* form)
{
    if (!HasLanguage())
        return;
    const QList<QWidget*> forms = form ? QList<QWidget*>{form} : LangChangerUi::OpenForms();
    for (QWidget* current : forms)
    {
        TFormUpdateHelper helper = TFormUpdateHelper::BeginUpdate(current);
        try
        {
            TranslateComponent(current);
        }
        catch (...)
        {
            helper.EndUpdate();
            throw;
        }
        helper.EndUpdate();
    }
}

void TLangChanger::SaveObjectRtti(QObject* instance, const QString& objectName, TSaveKind saveKind,
                                  TLngIniFile& iniFile)
{
    if (instance)
        LangChangerUi::SaveMembers(instance, objectName, LangChangerUi::Registry(), saveKind, iniFile);
}

void TLangChanger::SaveProperties(QWidget* form, TSaveKind saveKind, const QString& outputFile)
{
    if (!form)
        return;
    const QString path = outputFile.isEmpty()
                             ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Native.lng"))
                             : outputFile;
    // An existing file that cannot be read throws here and is never overwritten.
    TLngIniFile ini = TLngIniFile::LoadFromFile(path);
    // Keys start with the form's class name, so that the file translates the form when loaded.
    const QString formName = ClassChainNames(form).value(0);
    SaveObjectRtti(form, formName, saveKind, ini);
    for (QObject* child : form->findChildren<QObject*>())
    {
        const QString name = child->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1StringView("qt_"))) // Qt's own inner widgets
            SaveObjectRtti(child, formName + u'.' + name, saveKind, ini);
    }
    ini.SaveToFile(path);
}

void TLanguageManager::TranslateForm(QWidget* form)
{
    if (TLangChanger* engine = LangChanger())
        engine->TranslateForm(form);
}

void TLanguageManager::TranslateComponent(QObject* component)
{
    if (TLangChanger* engine = LangChanger())
        engine->TranslateComponent(component);
}

void TLanguageManager::SaveProperties(QWidget* form, TSaveKind saveKind)
{
    if (TLangChanger* engine = LangChanger())
        engine->SaveProperties(form, saveKind);
}

namespace LangChangerUi
{
void TranslateAllForms()
{
    LocalizeForm(nullptr);
}

// The language manager has no widgets of its own; this unit lends it the translation of open forms.
const bool FormsTranslatorRegistered = (RegisterFormsTranslator(&TranslateAllForms), true);
} // namespace LangChangerUi

QString TranslateText(const QString& message)
{
    return TLangChanger::T(message);
}

void LocalizeForm(QWidget* form)
{
    if (TLangChanger::IsInstanceAlive())
        TLangChanger::Instance().TranslateForm(form);
}

TFormUpdateHelper TFormUpdateHelper::BeginUpdate(QWidget* form)
{
    TFormUpdateHelper helper;
    helper.FForm = form;
    if (form && form->isVisible() && form->updatesEnabled())
    {
        helper.FWasVisible = true;
        form->setUpdatesEnabled(false);
    }
    return helper;
}

void TFormUpdateHelper::EndUpdate()
{
    if (FWasVisible && FForm)
    {
        FForm->setUpdatesEnabled(true); // repaints the whole form
        FForm->update();
    }
    FWasVisible = false;
}
