// The common base of the program's file serializers and the registry that maps a file extension
// to a factory creating a serializer for it. Each kind of file (computer lists, user commands,
// message presets) has its own registry: one per interface type T.
#pragma once

#include "Common.AsciiText.h"
#include "Common.Exception.h"
#include "Common.Format.h"
#include "LangChanger.Core.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <type_traits>

KORVANE_DECLARE_EXCEPTION(ESerializerFactoryError, Exception)

enum class TSerializerMode
{
    smLoad,
    smSave
};

// A set of serializer modes.
class TSerializerModes
{
public:
    constexpr TSerializerModes() = default;
    constexpr TSerializerModes(std::initializer_list<TSerializerMode> modes)
    {
        for (TSerializerMode mode : modes)
            FBits |= Bit(mode);
    }
    static constexpr TSerializerModes All() { return {TSerializerMode::smLoad, TSerializerMode::smSave}; }

    constexpr bool Contains(TSerializerMode mode) const { return (FBits & Bit(mode)) != 0; }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr bool operator==(const TSerializerModes&) const = default;

private:
    static constexpr uint8_t Bit(TSerializerMode mode) { return uint8_t(1u << unsigned(mode)); }
    uint8_t FBits = 0;
};

// What every serializer answers about itself. Interfaces of the file kinds derive from it and add
// their SaveToFile/LoadFromFile.
class ISerializer
{
public:
    virtual ~ISerializer() = default;
    // The extension with its leading dot, in lower case (".json").
    virtual QString GetExtension() const = 0;
    // The translated caption of the format, used in file-dialog filters ("JSON Format").
    virtual QString FormatName() const = 0;
    virtual TSerializerModes GetSupportedModes() const = 0;
    virtual bool SupportsMode(TSerializerMode mode) const = 0;
};

// The base of the concrete serializers. TInterface is ISerializer or an interface derived from it,
// so a format class derives from one chain only: TSerializer<IComputerListSerializer> -> its base
// class -> the format. A format answers DoGetExtension and DoFormatName; it overrides
// GetSupportedModes only when it cannot do both.
template <typename TInterface = ISerializer> class TSerializer : public TInterface
{
    static_assert(std::is_base_of_v<ISerializer, TInterface>, "TSerializer implements an ISerializer");

public:
    TSerializerModes GetSupportedModes() const override { return TSerializerModes::All(); }
    bool SupportsMode(TSerializerMode mode) const override { return GetSupportedModes().Contains(mode); }
    QString GetExtension() const override { return DoGetExtension(); }
    QString FormatName() const override { return DoFormatName(); }

protected:
    virtual QString DoGetExtension() const = 0;
    virtual QString DoFormatName() const = 0;
};

namespace SerializerRegistry
{
// Lower case (ASCII), with a leading "." added when missing: "JSON" and ".json" are one key.
QString NormalizeExtension(const QString& extension);
// The extension of a file name from the last "." of its name part, in lower case; empty when none.
QString FileExtension(const QString& fileName);
} // namespace SerializerRegistry

// The extension registry of one serializer interface T. Only class-level operations.
// Registration happens at start-up on one thread, look-ups on the UI thread: no lock.
// Every query that needs a serializer's answers creates one through its factory and drops it,
// so factories must be cheap and free of side effects.
template <typename T> class TSerializerFactory
{
    static_assert(std::is_base_of_v<ISerializer, T>, "the registry holds serializers");

public:
    using TSerializerPtr = std::shared_ptr<T>;
    using TFactoryFunction = std::function<TSerializerPtr()>;

    TSerializerFactory() = delete;

    // Adds the factory, or replaces the one registered under the same key.
    static void RegisterSerializer(const QString& extension, TFactoryFunction factory)
    {
        Registry()[SerializerRegistry::NormalizeExtension(extension)] = std::move(factory);
    }

    static void UnregisterSerializer(const QString& extension)
    {
        Registry().erase(SerializerRegistry::NormalizeExtension(extension));
    }

    // A new serializer for the file's extension; throws ESerializerFactoryError when the name has
    // no extension or the extension is not registered.
    static TSerializerPtr CreateSerializerByExtension(const QString& fileName)
    {
        const QString extension = SerializerRegistry::FileExtension(fileName);
        if (extension.isEmpty())
            throw ESerializerFactoryError(TLangChanger::T(QStringLiteral("File has no extension")));
        const auto it = Registry().find(extension);
        if (it == Registry().end())
            throw ESerializerFactoryError(Format(
                QStringLiteral("%s: %s"), {TLangChanger::T(QStringLiteral("Unsupported file format")), extension}));
        return it->second();
    }

    static bool IsExtensionSupported(const QString& extension)
    {
        return Registry().count(SerializerRegistry::NormalizeExtension(extension)) != 0;
    }

    static bool IsExtensionSupported(const QString& extension, TSerializerMode mode)
    {
        const auto it = Registry().find(SerializerRegistry::NormalizeExtension(extension));
        return it != Registry().end() && Supports(it->second, mode);
    }

    // All keys, sorted.
    static QStringList GetSupportedExtensions()
    {
        QStringList result;
        for (const auto& [key, factory] : Registry())
            result.append(key);
        return result;
    }

    static QStringList GetSupportedExtensions(TSerializerMode mode)
    {
        QStringList result;
        for (const auto& [key, factory] : Registry())
            if (Supports(factory, mode))
                result.append(key);
        return result;
    }

    // "Desc (*.a)|*.a|...|All supported formats (*.a;*.b)|*.a;*.b|All files (*.*)|*.*": one item per
    // format that supports the mode, in key order; the combined item only when there are two or more.
    static QString GetFileDialogFilter(TSerializerMode mode)
    {
        QStringList items;
        QStringList masks;
        for (const auto& [key, factory] : Registry())
        {
            const TSerializerPtr serializer = factory ? factory() : nullptr;
            if (!serializer || !serializer->SupportsMode(mode))
                continue;
            items.append(Format(QStringLiteral("%s (*%s)|*%s"), {serializer->FormatName(), key, key}));
            masks.append(QStringLiteral("*") + key);
        }
        if (items.size() > 1)
        {
            const QString combined = masks.join(u';');
            items.append(Format(QStringLiteral("%s (%s)|%s"),
                                {TLangChanger::T(QStringLiteral("All supported formats")), combined, combined}));
        }
        items.append(Format(QStringLiteral("%s (*.*)|*.*"), {TLangChanger::T(QStringLiteral("All files"))}));
        return items.join(u'|');
    }

private:
    // Keys are lower-case ASCII, so the map's order is the sorted order of the extensions: the
    // filter text does not depend on the order of registration.
    using TRegistry = std::map<QString, TFactoryFunction>;

    static TRegistry& Registry()
    {
        static TRegistry registry;
        return registry;
    }

    static bool Supports(const TFactoryFunction& factory, TSerializerMode mode)
    {
        const TSerializerPtr serializer = factory ? factory() : nullptr;
        return serializer && serializer->SupportsMode(mode);
    }
};
