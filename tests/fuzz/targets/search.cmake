korvo_fuzz_target(NAME search QT
  SOURCES tests/fuzz/search_fuzz.cpp core/link/phonereplies.cpp core/settings/settingsstore.cpp platform/atomicfile.cpp
          platform/filelock.cpp platform/regularfile.cpp platform/timebase.cpp platform/cnumeric.cpp
          platform/userstep.cpp
          core/settings/sy.cpp core/text/cp1252.cpp
  INCLUDES core platform
  RUNS 20000)
