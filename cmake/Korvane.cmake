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
            set(path ${CMAKE_CURRENT_SOURCE_DIR}/${src})
            target_sources(korvane_${lower} PRIVATE ${path})
            korvane_unity_guard(${path} ${KORVANE_SRC_DIR})
        endforeach()
    endforeach()
endfunction()

# A unit that opens its helper namespace with a file-scope "using namespace" would leak those names
# into the other units of its unity batch; such a unit is compiled on its own.
function(korvane_unity_guard path target_dir)
    file(STRINGS ${path} opens REGEX "^using namespace ")
    if(opens)
        set_source_files_properties(${path} DIRECTORY ${target_dir} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
endfunction()
