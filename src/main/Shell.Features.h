// The window's own features: the general options with the "General" and "Network" pages, the shell's sidebar
// options, the appearance, the live view's options and charts with the "Terminal Services" page, and the vendor's
// web pages of the Help menu.
#pragma once

#include "Common.Features.h"

// The general options; its Preferences part fills "General" and "Network" (with the directory's options).
std::unique_ptr<TWindowFeature> GeneralFeature();
// The shell options; the "Sidebar" tab of "Appearance".
std::unique_ptr<TWindowFeature> ShellFeature();
// The appearance (applied as soon as it is loaded, so the window is created in its style); the "Theme" tab.
std::unique_ptr<TWindowFeature> AppearanceFeature();
// The live-list chart options; the "Terminal Services" page, which also writes the live-view options (kept in
// "Defaults", without a manager) and the summary cards' options on its tab.
std::unique_ptr<TWindowFeature> LiveViewChartsFeature();
// The Help menu's web pages: online help, homepage, technical support and feedback, each opened by the window.
std::unique_ptr<TWindowFeature> WebPagesFeature();
