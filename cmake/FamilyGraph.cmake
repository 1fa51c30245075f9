# The family graph: which family folders a family may include, checked before anything is built.
#
# A family is a folder under src/ (or src/units/). Its CMakeLists.txt names the families it may include with
# korvane_family(DEPENDS ...); its sources are compiled with only its own folder and those folders on the
# include path, so an include of an undeclared family does not compile. The graph must have no cycle and
# must respect the layers: platform -> foundation (units/*) -> subsystems -> main -> app.
#
# The foundation kernel (Common, LangChanger, Logging, Settings, Tree) still includes itself in a circle, so
# it counts as one node: declaring any of its folders makes all five visible. Every other family is a node
# of its own.
set(KORVANE_KERNEL Common LangChanger Logging Settings Tree)

# Layer of a family by its folder: 0 platform, 1 foundation, 2 subsystem, 3 main window, 4 program.
function(korvane_family_layer dir src_dir out)
    if(dir STREQUAL "${src_dir}/platform")
        set(layer 0)
    elseif(dir MATCHES "^${src_dir}/units/")
        set(layer 1)
    elseif(dir STREQUAL "${src_dir}/main")
        set(layer 3)
    elseif(dir STREQUAL "${src_dir}/app")
        set(layer 4)
    else()
        set(layer 2)
    endif()
    set(${out} ${layer} PARENT_SCOPE)
endfunction()

# The node a family stands for in the graph.
function(korvane_family_node family out)
    if(family IN_LIST KORVANE_KERNEL)
        set(${out} kernel PARENT_SCOPE)
    else()
        set(${out} ${family} PARENT_SCOPE)
    endif()
endfunction()

# Checks the declared graph: every dependency is a known family of the same or a lower layer, and the graph
# has no cycle. <families> names the families; for each, the variables <prefix>_DEPENDS_<family> and
# <prefix>_LAYER_<family> hold its declared dependencies and its layer. Stops with a message naming the fault.
function(korvane_check_family_graph prefix)
    set(families ${ARGN})
    set(nodes "")
    foreach(f IN LISTS families)
        korvane_family_node(${f} node)
        list(APPEND nodes ${node})
        foreach(d IN LISTS ${prefix}_DEPENDS_${f})
            if(NOT d IN_LIST families)
                message(FATAL_ERROR "Family ${f} declares an unknown family '${d}'")
            endif()
            if(${prefix}_LAYER_${d} GREATER ${prefix}_LAYER_${f})
                message(FATAL_ERROR "Family ${f} may not include ${d}: it belongs to a higher layer")
            endif()
            korvane_family_node(${d} dnode)
            if(NOT dnode STREQUAL node)
                list(APPEND edges_${node} ${dnode})
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES nodes)
    # Kahn: take away the nodes whose dependencies are all taken; what remains lies on a cycle.
    set(remaining ${nodes})
    set(progress TRUE)
    while(remaining AND progress)
        set(progress FALSE)
        foreach(n IN LISTS remaining)
            set(ready TRUE)
            foreach(d IN LISTS edges_${n})
                if(d IN_LIST remaining)
                    set(ready FALSE)
                    break()
                endif()
            endforeach()
            if(ready)
                list(REMOVE_ITEM remaining ${n})
                set(progress TRUE)
            endif()
        endforeach()
    endwhile()
    # Then take away the nodes that nothing left depends on (they only lead into a cycle).
    set(progress TRUE)
    while(remaining AND progress)
        set(progress FALSE)
        foreach(n IN LISTS remaining)
            set(needed FALSE)
            foreach(m IN LISTS remaining)
                if(n IN_LIST edges_${m})
                    set(needed TRUE)
                    break()
                endif()
            endforeach()
            if(NOT needed)
                list(REMOVE_ITEM remaining ${n})
                set(progress TRUE)
            endif()
        endforeach()
    endwhile()
    if(remaining)
        list(JOIN remaining ", " names)
        message(FATAL_ERROR "The family graph has a cycle through: ${names}.")
    endif()
endfunction()

# Writes the declared graph as Graphviz text, one edge per declared dependency.
function(korvane_write_family_graph prefix file)
    set(text "digraph families {\n  rankdir=BT;\n")
    foreach(f IN LISTS ARGN)
        foreach(d IN LISTS ${prefix}_DEPENDS_${f})
            string(APPEND text "  \"${f}\" -> \"${d}\";\n")
        endforeach()
    endforeach()
    string(APPEND text "}\n")
    file(WRITE ${file} "${text}")
endfunction()
