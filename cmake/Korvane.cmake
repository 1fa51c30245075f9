# Shared build settings of every Korvane target.

function(korvane_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    target_compile_definitions(${target} PRIVATE QT_USE_QSTRINGBUILDER)
endfunction()

# Adds the sources of one module family to the core (no widgets) or ui library.
# Usage from a family folder: korvane_sources(CORE a.cpp b.cpp UI c.cpp)
function(korvane_sources)
    cmake_parse_arguments(ARG "" "" "CORE;UI;PLATFORM" ${ARGN})
    foreach(kind CORE UI PLATFORM)
        string(TOLOWER ${kind} lower)
        foreach(src IN LISTS ARG_${kind})
            target_sources(korvane_${lower} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${src})
        endforeach()
    endforeach()
endfunction()
