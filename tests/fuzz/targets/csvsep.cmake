korvo_fuzz_target(NAME csvsep QT
  SOURCES tests/fuzz/csvsep_fuzz.cpp core/text/mdlkonverter_text.cpp core/text/cp1252.cpp
          platform/timebase.cpp platform/userstep.cpp platform/cnumeric.cpp platform/regularfile.cpp
  INCLUDES core platform
  RUNS 20000)
