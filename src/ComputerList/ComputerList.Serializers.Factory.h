// The computer-list file formats as seen by their users: the serializer interface and the registry
// that picks a format by the file's extension.
#pragma once

#include "ComputerList.Types.h"
#include "SerializerFactory.h"

#include <QString>

class TComputerList;

class IComputerListSerializer : public ISerializer
{
public:
    // supportsAltCreds switches the credential fields (connect-as mode, user name, password) on or off
    // as a whole: when off, none is written and those in a file are ignored.
    virtual void SaveToFile(const TComputerList* list, const QString& fileName, bool supportsAltCreds) = 0;
    // Adds the file's items to the list (never clears it). A failed load adds nothing.
    virtual void LoadFromFile(TComputerList* list, const QString& fileName, bool supportsAltCreds) = 0;
    // For the loads that follow; a format that cannot be watched ignores it. By value: a format that keeps the
    // watch moves it in.
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    virtual void SetLoadWatch(TListLoadWatch watch) { (void)watch; }
    // What the last load skipped; nothing for the formats that refuse damage instead.
    virtual TListLoadDamage LoadDamage() const { return {}; }
};

using TComputerListSerializerFactory = TSerializerFactory<IComputerListSerializer>;

// Registers ".json", ".xml", ".txt" (delimiter "|") and ".zqf". Called explicitly at program start and
// by the tests: a static initializer in a unit of a static library would be dropped by the linker when
// nothing else refers to that unit. Calling it again replaces the factories with equal ones.
void RegisterComputerListSerializers();
