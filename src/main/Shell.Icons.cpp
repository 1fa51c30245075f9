#include "Shell.Icons.h"

#include "SVGIconImageCollection.h"

namespace ShellIconsUnit
{
struct TIcon
{
    const char* Name;
    const char* Body;
};

// The drawing inside the common root element.
const TIcon Icons[] = {
    {"servers", R"(<rect x="3" y="3" width="18" height="7" rx="2"/><rect x="3" y="14" width="18" height="7" rx="2"/>)"
                R"(<path d="M7 7h1M7 18h1M12 7h5M12 18h5"/>)"},
    {"users", R"(<circle cx="9" cy="8" r="4"/><path d="M2 21v-2a4 4 0 0 1 4-4h6a4 4 0 0 1 4 4v2"/>)"
              R"(<path d="M16 4a4 4 0 0 1 0 8M22 21v-2a4 4 0 0 0-3-4"/>)"},
    {"processes", R"(<rect x="6" y="6" width="12" height="12" rx="2"/><rect x="10" y="10" width="4" height="4"/>)"
                  R"(<path d="M9 2v3M15 2v3M9 19v3M15 19v3M2 9h3M2 15h3M19 9h3M19 15h3"/>)"},
    {"log", R"(<path d="M14 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8z"/><path d="M14 2v6h6"/>)"
            R"(<path d="M8 13h8M8 17h8M8 9h2"/>)"},
    {"settings", R"(<circle cx="12" cy="12" r="3"/><circle cx="12" cy="12" r="7"/>)"
                 R"(<path d="M12 2v3M12 19v3M2 12h3M19 12h3M5 5l2 2M17 17l2 2M5 19l2-2M17 7l2-2"/>)"},
    {"general", R"(<path d="M3 6h6M13 6h8M3 12h12M19 12h2M3 18h2M9 18h12"/>)"
                R"(<circle cx="11" cy="6" r="2"/><circle cx="17" cy="12" r="2"/><circle cx="7" cy="18" r="2"/>)"},
    {"connected", R"(<rect x="9" y="2" width="6" height="6" rx="1"/><rect x="2" y="16" width="6" height="6" rx="1"/>)"
                  R"(<rect x="16" y="16" width="6" height="6" rx="1"/><path d="M12 8v4M5 16v-4h14v4"/>)"},
    {"computer-list", R"(<rect x="2" y="3" width="20" height="14" rx="2"/><path d="M8 21h8M12 17v4"/>)"},
    {"terminal-services", R"(<rect x="2" y="4" width="20" height="16" rx="2"/><path d="M6 9l3 3-3 3M12 15h6"/>)"},
    {"appearance", R"(<circle cx="12" cy="12" r="9"/><path d="M12 3a9 9 0 0 1 0 18z" fill="currentColor"/>)"},
    {"updates", R"(<path d="M21 12a9 9 0 1 1-3-6.7"/><path d="M21 3v6h-6"/>)"},
    {"logging", R"(<path d="M8 6h13M8 12h13M8 18h13M3 6h1M3 12h1M3 18h1"/>)"},
    {"graphs", R"(<path d="M3 3v18h18"/><path d="M7 15l4-4 3 3 5-6"/>)"},
    {"command-palette", R"(<path d="M15 6v12a3 3 0 1 0 3-3H6a3 3 0 1 0 3 3V6a3 3 0 1 0-3 3h12a3 3 0 1 0-3-3"/>)"},
    {"header", R"(<circle cx="12" cy="12" r="3"/><circle cx="12" cy="12" r="7"/>)"
               R"(<path d="M12 2v3M12 19v3M2 12h3M19 12h3M5 5l2 2M17 17l2 2M5 19l2-2M17 7l2-2"/>)"},
};

const char* const RootStart = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" )"
                              R"(stroke="currentColor" stroke-width="2" stroke-linecap="round" )"
                              R"(stroke-linejoin="round">)";
} // namespace ShellIconsUnit

QStringList ShellIconNames()
{
    QStringList names;
    for (const auto& icon : ShellIconsUnit::Icons)
        names << QString::fromLatin1(icon.Name);
    return names;
}

QByteArray ShellIconSvg(const QString& name)
{
    for (const auto& icon : ShellIconsUnit::Icons)
        if (name == QLatin1String(icon.Name))
            return QByteArray(ShellIconsUnit::RootStart) + icon.Body + "</svg>";
    return {};
}

void AddShellIcons(TSVGIconImageCollection& collection, const QStringList& names)
{
    collection.BeginUpdate();
    for (const QString& name : names)
        collection.Add(name, ShellIconSvg(name));
    collection.EndUpdate();
}
