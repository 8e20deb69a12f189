# Finds the Python interpreter that the module is built for and tested with, and decides
# POLYMEND_PYTHON (the module is built). The interpreter must import numpy: the first
# python3 on PATH may be another installation without it, so when it lacks numpy the
# system's /usr/bin/python3 is taken instead. -DPython_EXECUTABLE=... chooses one outright.
set(POLYMEND_BUILD_PYTHON AUTO CACHE STRING
    "Build the Python module: ON, OFF or AUTO (on when pybind11, Python and numpy are found)")
set_property(CACHE POLYMEND_BUILD_PYTHON PROPERTY STRINGS AUTO ON OFF)

function(polymend_python_imports exe modules result)
    execute_process(COMMAND ${exe} -c "import ${modules}" RESULT_VARIABLE rc
                    OUTPUT_QUIET ERROR_QUIET)
    if(rc EQUAL 0)
        set(${result} TRUE PARENT_SCOPE)
    else()
        set(${result} FALSE PARENT_SCOPE)
    endif()
endfunction()

set(POLYMEND_PYTHON OFF)
if(NOT POLYMEND_BUILD_PYTHON STREQUAL "OFF")
    if(NOT Python_EXECUTABLE)
        find_program(POLYMEND_FIRST_PYTHON NAMES python3)
        foreach(candidate ${POLYMEND_FIRST_PYTHON} /usr/bin/python3)
            if(EXISTS "${candidate}")
                polymend_python_imports("${candidate}" numpy has_numpy)
                if(has_numpy)
                    set(Python_EXECUTABLE "${candidate}" CACHE FILEPATH
                        "The Python interpreter the module is built for")
                    break()
                endif()
            endif()
        endforeach()
        unset(POLYMEND_FIRST_PYTHON CACHE)
    endif()
    find_package(Python 3 COMPONENTS Interpreter Development.Module QUIET)
    if(Python_FOUND)
        # Seeing Python found, pybind11 uses the same interpreter and headers.
        find_package(pybind11 2.6 CONFIG QUIET)
        polymend_python_imports("${Python_EXECUTABLE}" numpy has_numpy)
    endif()
    if(Python_FOUND AND pybind11_FOUND AND has_numpy)
        set(POLYMEND_PYTHON ON)
        message(STATUS "Python module for ${Python_EXECUTABLE} (${Python_VERSION})")
    elseif(POLYMEND_BUILD_PYTHON STREQUAL "ON")
        message(FATAL_ERROR "The Python module needs pybind11, the Python headers and numpy "
                            "(Debian: pybind11-dev python3-dev python3-numpy)")
    else()
        message(STATUS "Python module not built: pybind11, the Python headers or numpy is "
                       "missing (Debian: pybind11-dev python3-dev python3-numpy)")
    endif()
endif()
