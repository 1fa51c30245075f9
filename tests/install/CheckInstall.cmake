# Installs the build into a scratch prefix, checks the installed layout and runs the desktop-entry and
# AppStream validators on the installed files when they are present.
# cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -P CheckInstall.cmake
# Each run installs into a folder of its own below the scratch folder, so that runs side by side (copies of
# the suite) do not remove or overwrite each other's files; a run that passes removes its folder.
string(RANDOM LENGTH 10 run)
set(WORK_DIR "${WORK_DIR}/run-${run}")
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${WORK_DIR}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

include(GNUInstallDirs)
set(app "${WORK_DIR}/${CMAKE_INSTALL_LIBDIR}/korvane")
set(desktop "${WORK_DIR}/share/applications/com.velmora.Korvane.desktop")
set(metainfo "${WORK_DIR}/share/metainfo/com.velmora.Korvane.metainfo.xml")
foreach(path "${app}/korvane" "${app}/Default" "${app}/languages/English.lng" "${WORK_DIR}/bin/korvane"
             "${desktop}" "${metainfo}")
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()
file(READ_SYMLINK "${WORK_DIR}/bin/korvane" link)
if(NOT link STREQUAL "../${CMAKE_INSTALL_LIBDIR}/korvane/korvane")
    message(FATAL_ERROR "bin/korvane points to ${link}")
endif()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(APPSTREAMCLI appstreamcli)
if(DESKTOP_FILE_VALIDATE)
    execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${desktop}" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                    ERROR_VARIABLE out)
    if(NOT rc EQUAL 0 OR out MATCHES "error:|warning:")
        message(FATAL_ERROR "desktop-file-validate: ${out}")
    endif()
endif()
if(APPSTREAMCLI)
    execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net "${metainfo}" RESULT_VARIABLE rc
                    OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "appstreamcli validate: ${out}")
    endif()
endif()
if(NOT DESKTOP_FILE_VALIDATE OR NOT APPSTREAMCLI)
    message("validators missing: the installed files were not validated")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
