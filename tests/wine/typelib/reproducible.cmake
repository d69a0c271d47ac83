# Runs the generator again into a scratch folder and requires the same bytes as the
# build's outputs: the type library must not depend on time, memory or run.
# -DRUN=<loader command, words joined by |> -DTOOL=<make_typelib.exe> -DBUILT=<folder> -DSCRATCH=<folder>
string(REPLACE "|" ";" run "${RUN}")
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND ${run} "${TOOL}" . WORKING_DIRECTORY "${SCRATCH}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make_typelib failed: ${rc}")
endif()
foreach(name ShotfeedProj.tlb ShotfeedProj_TLB.h ShotfeedProj.idl)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${SCRATCH}/${name}" "${BUILT}/${name}"
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${name} differs between two runs")
  endif()
endforeach()
