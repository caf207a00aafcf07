korvo_fuzz_target(NAME ini QT
  SOURCES tests/fuzz/ini_fuzz.cpp core/settings/settingsstore.cpp core/settings/sy.cpp
          platform/atomicfile.cpp
  INCLUDES core platform
  RUNS 20000)
