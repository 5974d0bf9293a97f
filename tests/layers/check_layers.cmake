# Checks that includes point one way (docs/architecture.md): every quoted
# include in a file of the system names a file of its own folder or of a layer
# that the folder may use, and only the Qt window (its view and its program)
# includes Qt. Prints one line for each include that breaks the rule and fails
# when there is any.
#
#   cmake -DSOURCE_DIR=<the tree> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "check_layers: SOURCE_DIR is not a folder: \"${SOURCE_DIR}\"")
endif()

# The layers, each with the layers it may include besides itself. A layer is
# a folder; includes name files by their path below src/ or the tree's root.
set(core base table harvest harvest/com report run)
set(uses_base "")
set(uses_table base)
set(uses_harvest table base)
# The automation layer's Windows backend knows the layer it serves, nothing above.
set(uses_harvest/com harvest base)
set(uses_report table base)
set(uses_run harvest report table base)
# The project readers: each format's folder uses the project model, the file
# input and base/ (and, for drawings, the shared drawing model); no format
# knows another. The folder's own files (the model, the loader that picks a
# reader, the table of formats) use every format.
set(import_shared base harvest/automation.h import/project_model.h import/file_input.h)
set(uses_import/grl ${import_shared})
set(uses_import/drawing ${import_shared})
set(uses_import/drawio import/drawing ${import_shared})
set(uses_import/vsdx import/drawing ${import_shared})
set(uses_import import/grl import/drawing import/drawio import/vsdx base harvest/automation.h)
# The in-process application serves what the readers' one way in gives it.
set(uses_inprocess import base harvest/automation.h harvest/diagram_app.h)
# The front ends: the window's logic (no toolkit; the open dialog's filter from
# the table of formats), its views and the front-end programs. The programs
# register the in-process application.
set(uses_ui ${core} import/formats.h)
set(uses_ui/qt ui ${core})
set(uses_ui/win32 ui ${core})
set(uses_apps/cli ${core} inprocess)
set(uses_apps/window-qt ui/qt ui ${core} inprocess)
set(uses_apps/window-win32 ui/win32 ui ${core} inprocess)
# The layers that may include Qt: the Qt view and its program.
set(qt_layers ui/qt apps/window-qt)

# The layer that a path names by its first folders ("" when none): a file by
# its path below SOURCE_DIR (src/ left out), an include as written.
function(layer_of path out)
  string(REGEX REPLACE "^src/" "" path "${path}")
  if(path MATCHES "^(apps/cli|apps/window-qt|apps/window-win32|ui/qt|ui/win32|harvest/com|import/grl|import/drawing|import/drawio|import/vsdx|base|table|harvest|report|run|ui|import|inprocess)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp"
     "${SOURCE_DIR}/apps/*.h" "${SOURCE_DIR}/apps/*.cpp")
set(checked 0)
set(broken 0)
foreach(file ${files})
  layer_of("${file}" layer)
  if(layer STREQUAL "")
    message("${file}: in no layer: docs/architecture.md and this check name every folder")
    math(EXPR broken "${broken} + 1")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${includes})
    if(line MATCHES "<(Q[A-Za-z0-9_]*)>" AND NOT layer IN_LIST qt_layers)
      message("${file}: includes <${CMAKE_MATCH_1}>: only src/ui/qt/ and apps/window-qt/ may include Qt")
      math(EXPR broken "${broken} + 1")
    endif()
    if(NOT line MATCHES "\"([^\"]+)\"")
      continue()
    endif()
    set(include "${CMAKE_MATCH_1}")
    # An include without a folder names a file beside the including one; any
    # other folder (the tests' support/, ...) is no layer.
    set(target ${layer})
    if(include MATCHES "/")
      layer_of("${include}" target)
    endif()
    if(target STREQUAL layer OR target IN_LIST uses_${layer} OR include IN_LIST uses_${layer})
      continue()
    endif()
    string(REPLACE ";" ", " allowed "${uses_${layer}}")
    if(allowed STREQUAL "")
      set(allowed "nothing else")
    endif()
    message("${file}: includes \"${include}\": ${layer}/ may include ${layer}/ and ${allowed}")
    math(EXPR broken "${broken} + 1")
  endforeach()
endforeach()

if(broken GREATER 0)
  message(FATAL_ERROR "check_layers: ${broken} faults (${checked} files read)")
endif()
message("check_layers: ${checked} files read, every include points one way")
