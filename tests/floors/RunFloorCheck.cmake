# Configures and builds tests/floors/project and checks that the floor check
# lets the sound layout through and stops each broken one with its message.
cmake_minimum_required(VERSION 3.22)

set(failures "")

# The small projects are built in a folder of this run's own under the temp
# folder when there is one, so that any user can run the check on a build
# tree made by another.
if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  string(RANDOM LENGTH 8 run_id)
  set(WORK_DIR "$ENV{TMPDIR}/vennacor-floors-${run_id}")
endif()

# Runs a command; sets <rc> and <text> (output without CMake's line wrapping).
function(run rc text)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\n]+" " " flat "${out}${err}")
  set(${rc} ${result} PARENT_SCOPE)
  set(${text} "${flat}" PARENT_SCOPE)
endfunction()

# Fails the case unless the run stopped (rc != 0) with the floor check's message naming expected.
function(expect_refusal case rc text expected)
  if(rc EQUAL 0)
    set(failures "${failures}\n${case}: not refused" PARENT_SCOPE)
    return()
  endif()
  string(FIND "${text}" "Floor check:" has_check)
  string(FIND "${text}" "${expected}" has_expected)
  if(has_check EQUAL -1 OR has_expected EQUAL -1)
    set(failures "${failures}\n${case}: refused without naming '${expected}':\n${text}" PARENT_SCOPE)
  endif()
endfunction()

function(configure case link_case rc text)
  set(build ${WORK_DIR}/${case})
  file(REMOVE_RECURSE ${build})
  run(result out ${CMAKE_COMMAND} -S ${PROJECT_DIR} -B ${build} -G ${GENERATOR}
      -DFLOORS_DIR=${FLOORS_DIR} -DLINK_CASE=${link_case})
  set(${rc} ${result} PARENT_SCOPE)
  set(${text} "${out}" PARENT_SCOPE)
endfunction()

# The sound layout configures and builds, Gui included where declared.
configure(sound none rc text)
if(NOT rc EQUAL 0)
  string(APPEND failures "\nsound: configure failed:\n${text}")
else()
  run(rc text ${CMAKE_COMMAND} --build ${WORK_DIR}/sound)
  if(NOT rc EQUAL 0)
    string(APPEND failures "\nsound: build failed:\n${text}")
  endif()
  # Each core library whose sources include what the core may not is refused when built.
  foreach(entry
      "IncludesQtWidgets|#include <QtWidgets/QWidget> (Qt Widgets)"
      "IncludesQtGui|#include <QtGui> (Qt Gui)"
      "IncludesWindowHeader|#include \"Window.h\" (a header of a window library)")
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 bad)
    list(GET parts 1 expected)
    run(rc text ${CMAKE_COMMAND} --build ${WORK_DIR}/sound --target core_${bad})
    expect_refusal(${bad} "${rc}" "${text}" "core_${bad} is a core library")
    expect_refusal(${bad} "${rc}" "${text}" "${expected}")
  endforeach()
endif()

# A core library that reaches a forbidden library is refused at configure time.
foreach(entry
    "widgets|core_lib must stay on the core floors but links core_lib -> Qt6::Widgets"
    "window_library|core_lib -> window_lib (a window library)"
    "gui|core_lib -> Qt6::Gui"
    "network_through_a_core_library|core_lib -> middle_lib -> Qt6::Network")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 link_case)
  list(GET parts 1 expected)
  configure(${link_case} ${link_case} rc text)
  expect_refusal(${link_case} "${rc}" "${text}" "${expected}")
endforeach()

if(run_id)
  file(REMOVE_RECURSE "${WORK_DIR}")
endif()
if(failures)
  message(FATAL_ERROR "Floor check cases failed:${failures}")
endif()
message(STATUS "Every floor check case behaved as expected")
