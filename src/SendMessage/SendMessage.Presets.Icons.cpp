/*
 * Keeps five SVG icons as text and loads them into an image collection with a virtual image list
 * over it. Both belong to a single object that PresetIcons creates on the first call and hands to
 * the application object; later calls return the same one.
 */
#include "SendMessage.Presets.Icons.h"

#include "Common.VirtualImageList.h"
#include "SVGIconImageCollection.h"

#include <QCoreApplication>
#include <QPointer>

namespace PresetIconsUnit
{
struct TIconSource
{
    const char* Name;
    const char* Svg;
};

// The order here is the order of the image list, so moving an entry shifts the indexes: "info" is
// 0, "error" is 2, "opened-folder" is 4. Adjacent raw strings join into one SVG document per icon.
const TIconSource Icons[] = {
    {"info", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><circle cx="12" cy="12" r="10" )"
             R"(fill="#1e6fd9"/><rect x="11" y="10" width="2" height="8" rx="1" fill="#fff"/>)"
             R"(<circle cx="12" cy="7" r="1.3" fill="#fff"/></svg>)"},
    {"warning", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M12 2.5 23 21.5H1z" )"
                R"(fill="#f2b01e" stroke="#b07800" stroke-width="1" stroke-linejoin="round"/>)"
                R"(<rect x="11" y="9" width="2" height="7" rx="1" fill="#3a2a00"/>)"
                R"(<circle cx="12" cy="18.5" r="1.2" fill="#3a2a00"/></svg>)"},
    {"error", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><circle cx="12" cy="12" r="10" )"
              R"(fill="#d93025"/><path d="M8 8l8 8M16 8l-8 8" stroke="#fff" stroke-width="2.2" )"
              R"(stroke-linecap="round"/></svg>)"},
    {"folder", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M2 5.5A1.5 1.5 0 0 1 )"
               R"(3.5 4H9l2 2.5h9.5A1.5 1.5 0 0 1 22 8v10.5a1.5 1.5 0 0 1-1.5 1.5h-17A1.5 1.5 0 0 1 2 18.5z" )"
               R"(fill="#e8b84a" stroke="#a97c1a" stroke-width="1"/></svg>)"},
    {"opened-folder", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M2 5.5A1.5 1.5 0 )"
                      R"(0 1 3.5 4H9l2 2.5h8.5A1.5 1.5 0 0 1 21 8v2H6.5L3 19.5z" fill="#c99a2e" )"
                      R"(stroke="#a97c1a" stroke-width="1"/><path d="M6 10.5h16.5L19 20H2.5z" fill="#f3cd6a" )"
                      R"(stroke="#a97c1a" stroke-width="1" stroke-linejoin="round"/></svg>)"},
};

// A QPointer turns null when its object is destroyed, so it doesn't dangle after the application
// object has freed the icons.
QPointer<TdmPresetIcons> Instance;
} // namespace PresetIconsUnit

TdmPresetIcons::TdmPresetIcons()
{
    setObjectName(QStringLiteral("dmPresetIcons"));
    icPresets = new TSVGIconImageCollection(this);
    icPresets->setObjectName(QStringLiteral("icPresets"));
    vilPresets = new TVirtualImageList(this);
    vilPresets->setObjectName(QStringLiteral("vilPresets"));
    vilPresets->SetImageCollection(icPresets);
    // Paired with EndUpdate after the loop, so the additions to the collection form one batch.
    icPresets->BeginUpdate();
    for (const auto& icon : PresetIconsUnit::Icons)
    {
        const QString name = QString::fromLatin1(icon.Name);
        // The image goes into the collection before the list gets an entry that refers to it by
        // the same name.
        icPresets->Add(name, QByteArray(icon.Svg));
        vilPresets->Add(name);
    }
    icPresets->EndUpdate();
}

// Nothing to free by hand: the collection and the list are children of this object, and QObject
// deletes them.
TdmPresetIcons::~TdmPresetIcons() = default;

TdmPresetIcons& PresetIcons()
{
    using PresetIconsUnit::Instance;
    if (!Instance)
    {
        // A child of the application object, so it goes at program end with it, not by static destruction.
        Instance = new TdmPresetIcons;
        // The application object must exist by now; without it instance() is null and the icons
        // would have no parent to free them.
        Instance->setParent(QCoreApplication::instance());
    }
    return *Instance;
}
