korvo_fuzz_target(NAME search QT
  SOURCES tests/fuzz/search_fuzz.cpp core/link/phonereplies.cpp core/settings/settingsstore.cpp platform/atomicfile.cpp
          core/settings/sy.cpp core/text/cp1252.cpp
  INCLUDES core platform
  RUNS 20000)
