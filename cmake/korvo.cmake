# korvo_add_qtest(<name> SOURCES <files> [LIBS <targets>] [PROGRAMS <targets>]
#                 [LABELS <labels>] [ENV <k=v> ...] [LOCALES])
# One Qt Test executable per subject, run offscreen under the users' locale, de_DE.UTF-8,
# with the link guard aborting on port traffic outside an operation. With LOCALES, for
# tables whose results depend on the locale (dates, numbers shown, files written), it runs
# again as <name>_en_US and <name>_C under en_US.UTF-8 and C.UTF-8. PROGRAMS: the programs
# of ours it runs, itself or through the code it tests (handsetsim, g722enc, Korvo...):
# `ninja <name>` builds them too, and ctest runs the test only when they are there
# (tests/checks/check_test_programs.py finds one left out).
function(korvo_add_qtest name)
  cmake_parse_arguments(T "LOCALES" "" "SOURCES;LIBS;PROGRAMS;LABELS;ENV" ${ARGN})
  # Tests that link the handset simulator (its own tests, those with it in the same process,
  # the pseudo-terminal ones' fixtures): scripts/busy-suite starves them on one core.
  if("korvo_handsetsim" IN_LIST T_LIBS)
    list(APPEND T_LABELS simulator)
  endif()
  add_executable(${name} ${T_SOURCES})
  if(T_PROGRAMS)
    add_dependencies(${name} ${T_PROGRAMS})
  endif()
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
    korvo_test_programs(${test} ${T_PROGRAMS})
  endforeach()
endfunction()

# korvo_add_pytest(<name> SCRIPT <file.py> [ARGS ...] [PROGRAMS <targets>] [LABELS ...])
# Checks by programs we did not write run under Debian's interpreter. PROGRAMS as for
# korvo_add_qtest (a script has no target to build them with: ctest requires them). A Korvo
# it starts aborts on port traffic outside an operation, as in korvo_add_qtest.
function(korvo_add_pytest name)
  cmake_parse_arguments(T "" "SCRIPT" "ARGS;PROGRAMS;LABELS" ${ARGN})
  add_test(NAME ${name} COMMAND /usr/bin/python3 ${T_SCRIPT} ${T_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 600
                       ENVIRONMENT "KORVO_LINK_GUARD=abort")
  korvo_test_programs(${name} ${T_PROGRAMS})
endfunction()

# korvo_test_programs(<test> <program targets>)
# The test runs these programs: ctest runs it only when they are built (REQUIRED_FILES, which
# tests/checks/check_test_programs.py reads). One that runs handsetsim or Korvo opens
# terminals: after it, the serial-port locks an ended test left are removed (tests/CMakeLists).
function(korvo_test_programs test)
  set(files)
  foreach(program IN LISTS ARGN)
    list(APPEND files $<TARGET_FILE:${program}>)
  endforeach()
  if(files)
    set_tests_properties(${test} PROPERTIES REQUIRED_FILES "${files}")
  endif()
  if("handsetsim" IN_LIST ARGN OR "Korvo" IN_LIST ARGN)
    set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED serial_port_locks)
  endif()
endfunction()

# korvo_block_widget_headers(<procedure targets> WINDOWS <window libraries>)
# The procedure libraries see no widget: every header of a Qt widget module (QtWidgets and
# the other Qt*Widgets) is shadowed, for these targets alone, by one that stops the compile,
# whether spelled <QLabel> or <QtWidgets/QLabel>. So is every header of our window libraries,
# under each spelling a folder of the tree gives it ("frmpb.h", "pages/pagevcf.h",
# "mainwindow/pages/pagevcf.h"), unless a header outside the windows has that spelling too.
# A quoted include beside the including file or with "../" still gets through; the include
# check in tests/layers sees those. Sets KORVO_WIDGET_HEADER_DIRS (the modules' header
# folders) for the checks in tests/layers.
function(korvo_block_widget_headers)
  cmake_parse_arguments(B "" "" "WINDOWS" ${ARGN})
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
  # The short spellings other modules take (QtWidgets forwards a few headers to QtGui).
  set(other_names)
  foreach(module IN LISTS other_modules)
    file(GLOB names LIST_DIRECTORIES false RELATIVE ${root}/${module} ${root}/${module}/*)
    list(APPEND other_names ${names})
  endforeach()
  set(dirs)
  foreach(module IN LISTS widget_modules)
    list(APPEND dirs ${root}/${module})
    file(GLOB headers LIST_DIRECTORIES false RELATIVE ${root}/${module} ${root}/${module}/*)
    foreach(header IN LISTS headers)
      set(text "#error \"${module}/${header}: a widget-free library includes no widget header\"\n")
      korvo_write_stub(${stubs} ${module}/${header} "${text}")
      korvo_write_stub(${stubs} ${header} "${text}" ${other_names})
    endforeach()
  endforeach()
  korvo_header_spellings(window_headers other_spellings ${B_WINDOWS})
  foreach(header IN LISTS window_headers)
    set(text "#error \"${header}: a procedure library includes no window header\"\n")
    korvo_spellings(spellings ${header})
    foreach(spelling IN LISTS spellings)
      korvo_write_stub(${stubs} ${spelling} "${text}" ${other_spellings})
    endforeach()
  endforeach()
  foreach(target IN LISTS B_UNPARSED_ARGUMENTS)
    target_include_directories(${target} BEFORE PRIVATE ${stubs})
  endforeach()
  set(KORVO_WIDGET_HEADER_DIRS ${dirs} PARENT_SCOPE)
endfunction()

# korvo_write_stub(<stubs folder> <spelling> <text> [<spellings taken elsewhere>...])
# A header that stops the compile, unless a header outside the blocked ones has that spelling.
function(korvo_write_stub stubs spelling text)
  if(NOT spelling IN_LIST ARGN)
    file(CONFIGURE OUTPUT ${stubs}/${spelling} CONTENT "${text}" @ONLY)
  endif()
endfunction()

# korvo_spellings(<out> <path>): "a/b/c.h" -> "c.h;b/c.h;a/b/c.h", the spellings by which an
# include folder at each level reaches it.
function(korvo_spellings out path)
  string(REPLACE "/" ";" parts "${path}")
  list(REVERSE parts)
  set(spelling)
  set(spellings)
  foreach(part IN LISTS parts)
    if(spelling)
      set(spelling "${part}/${spelling}")
    else()
      set(spelling "${part}")
    endif()
    list(APPEND spellings ${spelling})
  endforeach()
  set(${out} ${spellings} PARENT_SCOPE)
endfunction()

# korvo_header_spellings(<out windows> <out others> <window libraries>)
# The headers of the window libraries, as paths relative to the source tree, and every
# spelling of the other headers of the product's folders.
function(korvo_header_spellings out_windows out_others)
  set(windows)
  foreach(lib IN LISTS ARGN)
    get_target_property(sources ${lib} SOURCES)
    get_target_property(dir ${lib} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\.h$")
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir})
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${source})
        list(APPEND windows ${rel})
      endif()
    endforeach()
  endforeach()
  set(others)
  file(GLOB tops LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/*)
  foreach(top IN LISTS tops)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${top}/CMakeLists.txt AND NOT top MATCHES "^(tests|bench)$")
      file(GLOB_RECURSE headers RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${top}/*.h)
      list(APPEND others ${headers})
    endif()
  endforeach()
  list(REMOVE_ITEM others ${windows})
  set(spellings)
  foreach(other IN LISTS others)
    korvo_spellings(more ${other})
    list(APPEND spellings ${more})
  endforeach()
  set(${out_windows} ${windows} PARENT_SCOPE)
  set(${out_others} ${spellings} PARENT_SCOPE)
endfunction()

# korvo_write_link_graph(<file> <executables file>)
# Every target of the build with what it links, as written in the build files: one line per
# target, "<name>\t<LINK_LIBRARIES>\t<INTERFACE_LINK_LIBRARIES>" (generator expressions such as
# $<LINK_ONLY:...> kept), for the link check in tests/layers. The second file has a line per
# program, "<name>\t<file>\t<objects>", for the check of the programs a test runs. Called at
# the end of the top folder, when every target exists.
function(korvo_write_link_graph file executables)
  set(pending ${PROJECT_SOURCE_DIR})
  set(lines)
  set(programs)
  while(pending)
    list(POP_FRONT pending dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirs})
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE")
        string(APPEND programs "${target}\t$<TARGET_FILE:${target}>\t$<TARGET_OBJECTS:${target}>\n")
      endif()
      set(row ${target})
      foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(value ${target} ${prop})
        if(NOT value)
          set(value "")
        endif()
        string(APPEND row "\t${value}")
      endforeach()
      string(APPEND lines "${row}\n")
    endforeach()
  endwhile()
  file(CONFIGURE OUTPUT ${file} CONTENT "${lines}" @ONLY)
  file(GENERATE OUTPUT ${executables} CONTENT "${programs}")
endfunction()
