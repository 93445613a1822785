# Runs the platform-include check on a fixture folder and looks at what it said.
#   cmake -DVYT_CHECK=<check script> -DVYT_FIXTURE=<folder> -P check_test.cmake
# A fixture named "leaky" must fail and name each of the includes listed in its expected.txt (and
# nothing in platform/<os>/); any other fixture must pass.
execute_process(COMMAND ${CMAKE_COMMAND} -DVYT_SOURCE_ROOT=${VYT_FIXTURE} -P ${VYT_CHECK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(APPEND out "${err}")
get_filename_component(name "${VYT_FIXTURE}" NAME)
if(name STREQUAL "leaky")
  if(status EQUAL 0)
    message(FATAL_ERROR "the check passed a folder with platform includes:\n${out}")
  endif()
  file(STRINGS "${VYT_FIXTURE}.expected.txt" expected)
  foreach(line IN LISTS expected)
    string(FIND "${out}" "${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the check did not name \"${line}\":\n${out}")
    endif()
  endforeach()
  foreach(allowed IN ITEMS "#include <vector>" "#include <string>" "#include \"bridge/leaky.h\"")
    string(FIND "${out}" "${allowed}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "the check refused ${allowed}, which is allowed:\n${out}")
    endif()
  endforeach()
elseif(NOT status EQUAL 0)
  message(FATAL_ERROR "the check refused a clean folder:\n${out}")
endif()
