korvo_fuzz_target(NAME import_file QT
  SOURCES tests/fuzz/import_file_fuzz.cpp import/importfile.cpp core/text/cp1252.cpp
          platform/regularfile.cpp
  INCLUDES import core platform
  RUNS 20000)
korvo_fuzz_target(NAME addressbook QT
  SOURCES tests/fuzz/addressbook_fuzz.cpp platform/addressbook.cpp platform/regularfile.cpp
  INCLUDES platform
  RUNS 20000)
