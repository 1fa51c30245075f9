// Placed first on korvane_core's include path: any widget header included from core stops the build.
#error "korvane_core must not include Qt Widgets headers; move this unit to korvane_ui"
