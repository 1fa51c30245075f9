# Runs the family-graph check on small graphs, each in a process of its own (a fault stops the check):
#   cmake -DSOURCE_DIR=<repository> -P FamilyGraphTests.cmake
# A case is "<name>|<expected message or OK>|<family>:<layer>:<dep,dep> ...".
cmake_minimum_required(VERSION 3.25)
if(DEFINED CASE_GRAPH)
    separate_arguments(CASE_GRAPH)
    include(${SOURCE_DIR}/cmake/FamilyGraph.cmake)
    set(families "")
    foreach(entry IN LISTS CASE_GRAPH)
        string(REPLACE ":" ";" fields "${entry}")
        list(GET fields 0 f)
        list(GET fields 1 layer)
        list(LENGTH fields n)
        set(deps "")
        if(n GREATER 2)
            list(GET fields 2 deps)
            string(REPLACE "," ";" deps "${deps}")
        endif()
        list(APPEND families ${f})
        set(T_LAYER_${f} ${layer})
        set(T_DEPENDS_${f} ${deps})
    endforeach()
    korvane_check_family_graph(T ${families})
    message(STATUS "OK")
    return()
endif()

set(cases
    "layered|OK|platform:0 Common:1:platform Filter:2:Common WTS:2:Filter,Common LiveView:2:WTS,Filter main:3:LiveView"
    "kernel circle is one node|OK|Common:1:Logging Logging:1:Common,Tree Tree:1:Logging WTS:2:Tree"
    "two-family cycle|cycle through: Filter, WTS.|Common:1 Filter:2:WTS WTS:2:Filter,Common"
    "longer cycle|cycle through: A, B, C.|A:2:B B:2:C C:2:A D:2:A"
    "upward include|may not include WTS: it belongs to a higher layer|WTS:2 Common:1:WTS"
    "main below a subsystem|may not include main|main:3 WTS:2:main"
    "unknown family|declares an unknown family 'Charts'|WTS:2:Charts")
set(failures 0)
foreach(c IN LISTS cases)
    string(REPLACE "|" ";" parts "${c}")
    list(GET parts 0 name)
    list(GET parts 1 expected)
    list(GET parts 2 graph)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} "-DCASE_GRAPH=${graph}"
                            -P ${CMAKE_CURRENT_LIST_FILE}
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    set(text "${out}${err}")
    string(REGEX REPLACE "[ \t\r\n]+" " " flat "${text}")
    if(expected STREQUAL "OK")
        set(ok FALSE)
        if(rc EQUAL 0 AND flat MATCHES "-- OK")
            set(ok TRUE)
        endif()
    else()
        string(FIND "${flat}" "${expected}" at)
        set(ok FALSE)
        if(NOT rc EQUAL 0 AND at GREATER -1)
            set(ok TRUE)
        endif()
    endif()
    if(ok)
        message(STATUS "pass: ${name}")
    else()
        message(STATUS "FAIL: ${name}: expected '${expected}', got (${rc}) ${flat}")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "${failures} family-graph case(s) failed")
endif()
