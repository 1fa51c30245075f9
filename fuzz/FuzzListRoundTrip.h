// The round trip of the computer-list file targets: bytes that load as a list of one format are saved in
// that format, and the saved file must load to the same list and save to the same bytes again. Every
// list that loads must survive its own save, or the next open loses data.
#pragma once

#include "ComputerList.Model.h"
#include "ComputerList.Serializers.Base.h"
#include "ComputerList.Serializers.Factory.h"
#include "Platform.DataProtection.h"

// The data protection the list tests use.
#include "../tests/ComputerList/ComputerList.FixedDataProtection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace FuzzListRoundTrip
{
// Every stored property of every item, one line each.
inline void Describe(const TComputerListItem& item, int depth, QStringList& lines)
{
    const auto* group = dynamic_cast<const TGroupObject*>(&item);
    const auto* computer = dynamic_cast<const TComputerObject*>(&item);
    QStringList fields;
    fields << QString::number(depth) << (group ? QStringLiteral("G") : QStringLiteral("C")) << item.Name()
           << item.Description() << item.ImageName() << item.Notes() << QString::number(int(item.UserConnectAs()))
           << item.UserName() << item.UserPassword() << QString::number(item.Checked());
    if (group)
        fields << QString::number(group->Expanded());
    if (computer)
        fields << QString::number(computer->Favorite());
    lines << fields.join(QChar(0x1F));
    if (group)
        for (const TComputerListItem* child : *group)
            Describe(*child, depth + 1, lines);
}

inline QStringList Describe(const TComputerList& list)
{
    QStringList lines;
    Describe(list, 0, lines);
    return lines;
}

inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

[[noreturn]] inline void Fail(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "round trip broken: %s %s\n", what, detail.toUtf8().constData());
    std::abort();
}

inline int RoundTrip(const QString& extension, const uint8_t* data, size_t size)
{
    // Files in memory where the system has such a folder: each run writes three of them.
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/korvane-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/korvane-fuzz-XXXXXX"));
    static const bool ready = []
    {
        RegisterComputerListSerializers();
        // Passwords as the list tests protect them, so their files seed the corpora and saving twice
        // gives the same bytes.
        platform::SetDataProtection(std::make_shared<ComputerListSerializersTestSupport::TFixedDataProtection>());
        return true;
    }();
    (void)ready;
    const QString input = dir.filePath(QStringLiteral("input") + extension);
    const QString first = dir.filePath(QStringLiteral("first") + extension);
    const QString second = dir.filePath(QStringLiteral("second") + extension);
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const auto serializer = TComputerListSerializerFactory::CreateSerializerByExtension(input);
    TComputerList loaded;
    try
    {
        serializer->LoadFromFile(&loaded, input, true);
    }
    catch (const ESerializerException&)
    {
        return 0;
    }

    TComputerList reloaded;
    try
    {
        serializer->SaveToFile(&loaded, first, true);
        serializer->LoadFromFile(&reloaded, first, true);
        if (serializer->LoadDamage().Any())
            Fail("the saved list loads with damaged lines");
        serializer->SaveToFile(&reloaded, second, true);
    }
    catch (const ESerializerException& e)
    {
        Fail("the saved list does not load:", e.Message());
    }
    const QStringList before = Describe(loaded);
    const QStringList after = Describe(reloaded);
    if (before != after)
        Fail("the list changed:", before.join(u'\n') + QStringLiteral("\n----\n") + after.join(u'\n'));
    if (ReadAll(first) != ReadAll(second))
        Fail("the second save differs");
    return 0;
}
} // namespace FuzzListRoundTrip
