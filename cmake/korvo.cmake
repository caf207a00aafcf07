# korvo_add_qtest(<name> SOURCES <files> [LIBS <targets>] [LABELS <labels>] [ENV <k=v> ...]
#                 [LOCALES])
# One Qt Test executable per subject, run offscreen with a lowered time base under the users'
# locale, de_DE.UTF-8. With LOCALES, for tables whose results depend on the locale (dates,
# numbers shown, files written), it runs again as <name>_en_US and <name>_C under en_US.UTF-8
# and C.UTF-8.
function(korvo_add_qtest name)
  cmake_parse_arguments(T "LOCALES" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test Qt6::Widgets ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    KORVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KORVO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(runs "${name}=de_DE.UTF-8")
  if(T_LOCALES)
    list(APPEND runs "${name}_en_US=en_US.UTF-8" "${name}_C=C.UTF-8")
  endif()
  foreach(run IN LISTS runs)
    string(REPLACE "=" ";" run "${run}")
    list(GET run 0 test)
    list(GET run 1 locale)
    add_test(NAME ${test} COMMAND ${name})
    set_tests_properties(${test} PROPERTIES
      LABELS "${T_LABELS}"
      TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=${locale};LC_ALL=${locale};KORVO_LINK_GUARD=abort;${T_ENV}")
  endforeach()
endfunction()

# korvo_add_pytest(<name> SCRIPT <file.py> [ARGS ...] [LABELS ...] [DEPENDS targets])
# Checks by programs we did not write run under Debian's interpreter.
function(korvo_add_pytest name)
  cmake_parse_arguments(T "" "SCRIPT" "ARGS;LABELS" ${ARGN})
  add_test(NAME ${name} COMMAND /usr/bin/python3 ${T_SCRIPT} ${T_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 600)
endfunction()

# The procedure libraries see no widget: every header of a Qt widget module (QtWidgets and
# the other Qt*Widgets) is shadowed, for these targets alone, by one that stops the compile,
# whether spelled <QLabel> or <QtWidgets/QLabel>. Sets KORVO_WIDGET_HEADER_DIRS (the modules'
# header folders) for the checks in tests/layers.
function(korvo_block_widget_headers)
  set(root ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_HEADERS})
  set(stubs ${CMAKE_BINARY_DIR}/widgetfree)
  file(GLOB modules LIST_DIRECTORIES true RELATIVE ${root} ${root}/Qt*)
  set(widget_modules)
  set(other_modules)
  foreach(module IN LISTS modules)
    if(module MATCHES "Widgets$")
      list(APPEND widget_modules ${module})
    elseif(IS_DIRECTORY ${root}/${module})
      list(APPEND other_modules ${module})
    endif()
  endforeach()
  set(dirs)
  foreach(module IN LISTS widget_modules)
    list(APPEND dirs ${root}/${module})
    file(GLOB headers LIST_DIRECTORIES false RELATIVE ${root}/${module} ${root}/${module}/*)
    foreach(header IN LISTS headers)
      set(text "#error \"${module}/${header}: a widget-free library includes no widget header\"\n")
      file(CONFIGURE OUTPUT ${stubs}/${module}/${header} CONTENT "${text}" @ONLY)
      # The short spelling, unless another module has a header of that name (QtWidgets
      # forwards a few to QtGui).
      set(shared FALSE)
      foreach(other IN LISTS other_modules)
        if(EXISTS ${root}/${other}/${header})
          set(shared TRUE)
        endif()
      endforeach()
      if(NOT shared)
        file(CONFIGURE OUTPUT ${stubs}/${header} CONTENT "${text}" @ONLY)
      endif()
    endforeach()
  endforeach()
  foreach(target IN LISTS ARGN)
    target_include_directories(${target} BEFORE PRIVATE ${stubs})
  endforeach()
  set(KORVO_WIDGET_HEADER_DIRS ${dirs} PARENT_SCOPE)
endfunction()
