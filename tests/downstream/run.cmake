# Installs the build into a scratch prefix, then configures, builds and runs the
# downstream project against it; checks the installed man page and Python module too.
# Arguments: -DBUILD=<polymend build folder> -DSOURCE=<tests/downstream> -DSCRATCH=<folder>
#            -DMESH=<a .wrl file> -DEXPECTED=<the counts line> [-DPYTHON=<interpreter>]
cmake_policy(VERSION 3.20)
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}")
    endif()
    set(output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${SCRATCH})
set(prefix ${SCRATCH}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
run(${CMAKE_COMMAND} -S ${SOURCE} -B ${SCRATCH}/build -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${SCRATCH}/build -j2)
foreach(program count_shared count_static count_pkgconfig)
    run(${SCRATCH}/build/${program} ${MESH})
    if(NOT output STREQUAL "${EXPECTED}\n")
        message(FATAL_ERROR "${program} printed '${output}', not '${EXPECTED}'")
    endif()
endforeach()

execute_process(COMMAND ${prefix}/bin/polymend -h RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 1) # the usage text's status
    message(FATAL_ERROR "the installed tool's -h gave ${rc}")
endif()
file(GLOB manual ${prefix}/share/man/man1/polymend.1)
if(NOT manual)
    message(FATAL_ERROR "no man page under ${prefix}/share/man/man1")
endif()
if(PYTHON)
    file(GLOB_RECURSE module ${prefix}/*/polymend*.so)
    list(FILTER module INCLUDE REGEX "/polymend\\.[^/]*\\.so$")
    if(NOT module)
        message(FATAL_ERROR "no Python module under ${prefix}")
    endif()
    get_filename_component(dir "${module}" DIRECTORY)
    run(${CMAKE_COMMAND} -E env PYTHONPATH=${dir} ${PYTHON} -c
        "import polymend; m = polymend.load('${MESH}'); print(m.stats()['faces'])")
endif()
message(STATUS "downstream project built and ran against ${prefix}")
