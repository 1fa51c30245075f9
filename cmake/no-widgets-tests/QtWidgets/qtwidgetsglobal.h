// Placed first on the include path of the tests of code without widgets: a widget header there stops the build.
#error "a core test must not include Qt Widgets headers; list the file under UI in tests/CMakeLists.txt"
