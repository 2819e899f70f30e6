# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DBUILD_DIR=<build folder> -P check-without-widgets.cmake
# Builds the probes of tests/core/probes in the build folder: the core's own headers build, and
# a Qt Widgets or Qt Gui header stops the build at the guard of src/core/guard.

function(build_probe probe expect)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target probe_${probe}
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(expect STREQUAL "builds")
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "probe ${probe} does not build:\n${output}")
        endif()
    elseif(status EQUAL 0)
        message(FATAL_ERROR "probe ${probe} built: the core can include it")
    elseif(NOT output MATCHES "${expect}")
        message(FATAL_ERROR "probe ${probe} failed, but not at the guard:\n${output}")
    endif()
    message(STATUS "probe ${probe}: ${expect}")
endfunction()

build_probe(core "builds")
build_probe(widget "replay_core is built without Qt Widgets")
build_probe(widget_module "replay_core is built without Qt (Widgets|Gui)")
build_probe(widget_through_system_path "replay_core is built without Qt Widgets")
build_probe(gui "replay_core is built without Qt Gui")
