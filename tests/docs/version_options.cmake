# Both programs print their name and the project's version for --version and exit 0.
foreach(program QXPROG GUI)
  if(NOT ${program})
    continue()
  endif()
  get_filename_component(name ${${program}} NAME)
  execute_process(COMMAND ${${program}} --version RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "${name} ${VERSION}\n")
    message(FATAL_ERROR "${name} --version: exit ${rc}\nstdout: [${out}]\nstderr: [${err}]\n"
                        "expected [${name} ${VERSION}]")
  endif()
endforeach()
