korvo_fuzz_target(NAME quaver_fuzz
  SOURCES quaver/src/file_system.cpp quaver/src/midi_converter.cpp quaver/src/midi_merge.cpp
          quaver/src/program_entry.cpp tests/fuzz/quaver_fuzz.cpp
  INCLUDES quaver/src
  RUNS 20000)
