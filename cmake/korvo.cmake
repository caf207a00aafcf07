# korvo_add_qtest(<name> SOURCES <files> [LIBS <targets>] [LABELS <labels>] [ENV <k=v> ...])
# One Qt Test executable per subject, run offscreen with a lowered time base.
function(korvo_add_qtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test Qt6::Widgets ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    KORVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KORVO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABELS}"
    TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;${T_ENV}")
endfunction()

# korvo_add_pytest(<name> SCRIPT <file.py> [ARGS ...] [LABELS ...] [DEPENDS targets])
# Checks by programs we did not write run under Debian's interpreter.
function(korvo_add_pytest name)
  cmake_parse_arguments(T "" "SCRIPT" "ARGS;LABELS" ${ARGN})
  add_test(NAME ${name} COMMAND /usr/bin/python3 ${T_SCRIPT} ${T_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 600)
endfunction()
