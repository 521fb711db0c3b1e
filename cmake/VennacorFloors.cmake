# The two floors of every subsystem: a core library (records, files, formats,
# layout rules; Qt Core only, Qt Gui where it draws) and, where the subsystem
# has windows, a window library on top of it. Tests, benchmarks and the batch
# command line link the core floors only and run without a display.
#
#   vennacor_core_library(<name> <sources...> [GUI] [LINKS <libraries...>])
#   vennacor_window_library(<name> <sources...> [LINKS <libraries...>])
#   vennacor_core_program(<target>)   an executable that must stay on the core floors
#   vennacor_check_floors()           once, after every library and program is defined
#
# The floors are enforced: at configure time no core library or core program
# may reach Qt Widgets, Qt Network, Qt PrintSupport, Qt Gui (unless declared
# GUI) or a window library through its link libraries; at build time each core
# library's sources are scanned before it compiles, and an include of such a Qt
# module (<QtWidgets/QWidget> would compile, as Qt Core's include path holds the
# qt6 root) or of a window library's header fails the build.

set(VENNACOR_FLOORS_DIR ${CMAKE_CURRENT_LIST_DIR})

function(vennacor_core_library name)
  cmake_parse_arguments(L "GUI" "" "LINKS" ${ARGN})
  add_library(${name} STATIC ${L_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  set(qt Qt6::Core)
  if(L_GUI)
    list(APPEND qt Qt6::Gui)
  endif()
  target_link_libraries(${name} PUBLIC ${L_LINKS} ${qt})
  if(VENNACOR_PCH)
    target_precompile_headers(${name} PRIVATE ${VENNACOR_PCH_CORE})
  endif()
  set_target_properties(${name} PROPERTIES VENNACOR_FLOOR core VENNACOR_CORE_GUI "${L_GUI}")
  set_property(GLOBAL APPEND PROPERTY VENNACOR_CORE_TARGETS ${name})
endfunction()

function(vennacor_window_library name)
  cmake_parse_arguments(L "" "" "LINKS" ${ARGN})
  add_library(${name} STATIC ${L_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_LINKS} Qt6::Widgets)
  if(VENNACOR_PCH)
    target_precompile_headers(${name} PRIVATE ${VENNACOR_PCH_WIDGETS})
  endif()
  set_target_properties(${name} PROPERTIES VENNACOR_FLOOR windows)
  set_property(GLOBAL APPEND PROPERTY VENNACOR_WINDOW_TARGETS ${name})
endfunction()

function(vennacor_core_program target)
  set_property(GLOBAL APPEND PROPERTY VENNACOR_CORE_PROGRAMS ${target})
endfunction()

# Walks the link closure of target; sets <out> to the first forbidden library
# reached, as a chain "a -> b -> Qt6::Widgets", or empty.
function(_vennacor_forbidden_link target allow_gui chain out)
  set(${out} "" PARENT_SCOPE)
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(alias ${target} ALIASED_TARGET)
  if(alias)
    set(target ${alias})
  endif()
  get_target_property(floor ${target} VENNACOR_FLOOR)
  if(floor STREQUAL "windows")
    set(${out} "${chain} (a window library)" PARENT_SCOPE)
    return()
  endif()
  get_target_property(gui ${target} VENNACOR_CORE_GUI)
  if(gui)
    set(allow_gui TRUE)
  endif()
  get_target_property(type ${target} TYPE)
  set(items "")
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND items ${direct})
    endif()
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(APPEND items ${interface})
  endif()
  list(REMOVE_DUPLICATES items)
  set(forbidden "Widgets|Network|PrintSupport|OpenGLWidgets|Quick|Qml")
  if(NOT allow_gui)
    string(APPEND forbidden "|Gui")
  endif()
  foreach(item IN LISTS items)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item MATCHES "Qt6?::(${forbidden})(Private)?([^A-Za-z]|$)" OR item MATCHES "libQt6(${forbidden})[.]")
      set(${out} "${chain} -> ${item}" PARENT_SCOPE)
      return()
    endif()
    if(TARGET ${item})
      get_property(walk GLOBAL PROPERTY _VENNACOR_WALK)
      get_property(seen GLOBAL PROPERTY _VENNACOR_SEEN_${walk}_${item}_${allow_gui})
      if(NOT seen)
        set_property(GLOBAL PROPERTY _VENNACOR_SEEN_${walk}_${item}_${allow_gui} TRUE)
        _vennacor_forbidden_link(${item} "${allow_gui}" "${chain} -> ${item}" found)
        if(found)
          set(${out} "${found}" PARENT_SCOPE)
          return()
        endif()
      endif()
    endif()
  endforeach()
endfunction()

function(_vennacor_check_links target)
  get_target_property(gui ${target} VENNACOR_CORE_GUI)
  if(NOT gui)
    set(gui FALSE)
  endif()
  _vennacor_forbidden_link(${target} "${gui}" "${target}" found)
  if(found)
    message(FATAL_ERROR
      "Floor check: ${target} must stay on the core floors but links ${found}.\n"
      "Core libraries and the programs built on them link Qt Core only (Qt Gui where "
      "they draw, declared with GUI in vennacor_core_library), never Qt Widgets, Qt "
      "Network, Qt PrintSupport or a window library. Move the window code into the "
      "window library of its subsystem.")
  endif()
endfunction()

function(vennacor_check_floors)
  get_property(cores GLOBAL PROPERTY VENNACOR_CORE_TARGETS)
  get_property(programs GLOBAL PROPERTY VENNACOR_CORE_PROGRAMS)
  get_property(windows GLOBAL PROPERTY VENNACOR_WINDOW_TARGETS)

  # Header names of every window library: no core source may include one.
  set(window_headers "")
  foreach(w IN LISTS windows)
    get_target_property(sources ${w} SOURCES)
    foreach(s IN LISTS sources)
      if(s MATCHES "[.](h|hpp)$")
        get_filename_component(base ${s} NAME)
        list(APPEND window_headers ${base})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES window_headers)

  set(walk 0)
  foreach(t IN LISTS cores programs)
    # Each walk keeps its own marks of the targets it has been through.
    math(EXPR walk "${walk} + 1")
    set_property(GLOBAL PROPERTY _VENNACOR_WALK ${walk})
    _vennacor_check_links(${t})
  endforeach()

  foreach(t IN LISTS cores)
    get_target_property(sources ${t} SOURCES)
    get_target_property(dir ${t} SOURCE_DIR)
    get_target_property(gui ${t} VENNACOR_CORE_GUI)
    set(files "")
    foreach(s IN LISTS sources)
      if(IS_ABSOLUTE ${s})
        list(APPEND files ${s})
      else()
        list(APPEND files ${dir}/${s})
      endif()
    endforeach()
    set(rules ${CMAKE_BINARY_DIR}/floors/${t}.rules.cmake)
    set(stamp ${CMAKE_BINARY_DIR}/floors/${t}.checked)
    file(GENERATE OUTPUT ${rules} CONTENT
"set(FLOOR_TARGET \"${t}\")
set(FLOOR_GUI \"${gui}\")
set(FLOOR_FILES \"${files}\")
set(FLOOR_WINDOW_HEADERS \"${window_headers}\")
")
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DRULES=${rules} -DSTAMP=${stamp} -P ${VENNACOR_FLOORS_DIR}/CheckCoreIncludes.cmake
      DEPENDS ${files} ${rules} ${VENNACOR_FLOORS_DIR}/CheckCoreIncludes.cmake
      COMMENT "Checking that the core library ${t} includes no window header"
      VERBATIM)
    add_custom_target(${t}_floor_check DEPENDS ${stamp})
    add_dependencies(${t} ${t}_floor_check)
  endforeach()
endfunction()
