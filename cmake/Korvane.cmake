# Shared build settings of every Korvane target.

function(korvane_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    target_compile_definitions(${target} PRIVATE QT_USE_QSTRINGBUILDER)
endfunction()

# Adds the sources of one module family to its layer's library without widgets (CORE) or with them (UI).
# A folder below src/units is the foundation (korvane_foundation, korvane_foundation_ui), any other
# family folder a subsystem (korvane_core, korvane_ui); PLATFORM and APP name their libraries directly.
# Usage from a family folder: korvane_sources(CORE a.cpp b.cpp UI c.cpp)
function(korvane_sources)
    cmake_parse_arguments(ARG "" "" "CORE;UI;PLATFORM;APP" ${ARGN})
    string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${KORVANE_SRC_DIR}/units/" in_units)
    foreach(kind CORE UI PLATFORM APP)
        string(TOLOWER ${kind} lower)
        set(target korvane_${lower})
        set(target_dir ${KORVANE_SRC_DIR})
        if(in_units EQUAL 0 AND kind STREQUAL "CORE")
            set(target korvane_foundation)
        elseif(in_units EQUAL 0 AND kind STREQUAL "UI")
            set(target korvane_foundation_ui)
        elseif(kind STREQUAL "APP")
            set(target_dir ${CMAKE_CURRENT_SOURCE_DIR})
        endif()
        foreach(src IN LISTS ARG_${kind})
            set(path ${CMAKE_CURRENT_SOURCE_DIR}/${src})
            target_sources(${target} PRIVATE ${path})
            korvane_unity_guard(${path} ${target_dir})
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
