korvo_fuzz_target(NAME ini QT
  SOURCES tests/fuzz/ini_fuzz.cpp core/settings/settingsstore.cpp core/settings/sy.cpp
          platform/atomicfile.cpp platform/filelock.cpp platform/regularfile.cpp
          platform/timebase.cpp platform/userstep.cpp platform/cnumeric.cpp
  INCLUDES core platform
  RUNS 20000)
