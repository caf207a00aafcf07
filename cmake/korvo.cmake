# korvo_add_qtest(<name> SOURCES <files> [LIBS <targets>] [PROGRAMS <targets>]
#                 [LABELS <labels>] [ENV <k=v> ...] [LOCALES])
# One Qt Test executable per subject, run offscreen at the product's own time lengths (a test
# holds the test clock itself or scales the process it starts; HACKING "Time") under the
# users' locale, de_DE.UTF-8, with the link guard aborting on port traffic outside an
# operation. With LOCALES, for tables whose results depend on the locale (dates, numbers
# shown, files written), it runs again as <name>_en_US and <name>_C under en_US.UTF-8 and
# C.UTF-8. PROGRAMS: the programs of ours it runs, itself or through the code it tests
# (handsetsim, g722enc, Korvo...): `ninja <name>` builds them too, and ctest runs the test
# only when they are there (tests/checks/check_test_programs.py finds one left out).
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
# terminals: after it, the serial-port locks an ended test left are removed (tests/CMakeLists);
# and it waits on another process, which scripts/busy-suite starves (label simulator).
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
    get_test_property(${test} LABELS labels)
    if(NOT "simulator" IN_LIST labels)
      set_property(TEST ${test} APPEND PROPERTY LABELS simulator)
    endif()
  endif()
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

# korvo_precompile_qt(<target> PROCEDURE|WINDOW [REUSED_BY <targets>])
# Most of a small file's compile time goes into parsing Qt's headers: <target> precompiles the
# ones our files use most (target_precompile_headers), and the REUSED_BY targets, compiled with
# the same flags, take its file instead of building their own. A procedure library's set has
# no widget header, so that its objects still depend on none.
function(korvo_precompile_qt target)
  cmake_parse_arguments(P "PROCEDURE;WINDOW" "" "REUSED_BY" ${ARGN})
  set(headers <algorithm> <cstdint> <functional> <memory> <optional> <vector>
      <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QList> <QLocale>
      <QObject> <QRegularExpression> <QString> <QStringList> <QTimer> <QVariant>)
  if(P_WINDOW)
    list(APPEND headers
      <QApplication> <QCheckBox> <QComboBox> <QDialog> <QGridLayout> <QGroupBox> <QHBoxLayout>
      <QHeaderView> <QKeyEvent> <QLabel> <QLineEdit> <QPainter> <QProgressBar> <QPushButton>
      <QStatusBar> <QStyle> <QTreeWidget> <QVBoxLayout> <QWidget>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  foreach(user IN LISTS P_REUSED_BY)
    target_precompile_headers(${user} REUSE_FROM ${target})
  endforeach()
endfunction()
