// Placed first on the include path of the libraries without widgets: any widget header there stops the build.
#error "korvane_foundation and korvane_core must not include Qt Widgets headers; list this unit under UI"
