/*
 * Tests the registry that TLocalRegistry provides, with separate hives and typed values found
 * without regard to ASCII case. One object goes through the steps in order: empty, then with a
 * text in one hive and a number in the other, and finally with one branch deleted.
 */
#include <gtest/gtest.h>

#include "Platform.Registry.h"

namespace
{
using platform::TLocalRegistry;
using platform::TRegistryHive;

TEST(LocalRegistry, ReadsTypedValuesIgnoringAsciiCase)
{
    TLocalRegistry registry;
    EXPECT_FALSE(registry.KeyExists(TRegistryHive::rhLocalMachine, "Software\\Velmora\\Korvane"));
    EXPECT_FALSE(registry.ReadString(TRegistryHive::rhLocalMachine, "Software\\Velmora\\Korvane", "DefaultLang"));

    registry.WriteString(TRegistryHive::rhLocalMachine, "Software\\Velmora\\Korvane", "DefaultLang", "de");
    registry.WriteDword(TRegistryHive::rhCurrentUser, "Software\\Themes", "AppsUseLightTheme", 1);

    // A trailing backslash does not matter either.
    EXPECT_TRUE(registry.KeyExists(TRegistryHive::rhLocalMachine, "SOFTWARE\\velmora\\KORVANE\\"));
    EXPECT_TRUE(registry.KeyExists(TRegistryHive::rhLocalMachine, "Software\\Velmora")); // parent of a key
    // Paths match by whole key names, so the beginning of a name is not a key.
    EXPECT_FALSE(registry.KeyExists(TRegistryHive::rhLocalMachine, "Software\\Velm"));
    EXPECT_FALSE(registry.KeyExists(TRegistryHive::rhCurrentUser, "Software\\Velmora\\Korvane")); // other hive
    EXPECT_EQ(registry.ReadString(TRegistryHive::rhLocalMachine, "software\\velmora\\korvane", "DEFAULTLANG"), "de");
    // A text read as a number gives no value; nothing is converted.
    EXPECT_FALSE(registry.ReadDword(TRegistryHive::rhLocalMachine, "Software\\Velmora\\Korvane", "DefaultLang"));
    EXPECT_EQ(registry.ReadDword(TRegistryHive::rhCurrentUser, "Software\\Themes", "AppsUseLightTheme"), 1u);

    // Deleting a key takes the keys below it along, but leaves the other hive alone.
    registry.DeleteKey(TRegistryHive::rhLocalMachine, "Software\\Velmora");
    EXPECT_FALSE(registry.KeyExists(TRegistryHive::rhLocalMachine, "Software\\Velmora\\Korvane"));
    EXPECT_TRUE(registry.KeyExists(TRegistryHive::rhCurrentUser, "Software\\Themes"));
}
} // namespace
