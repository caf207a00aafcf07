korvo_fuzz_target(NAME import_rules QT
  SOURCES tests/fuzz/import_rules_fuzz.cpp tests/fuzz/quietneighbours.cpp
          import/importdates.cpp import/importrules.cpp import/importfile.cpp
          core/text/mdlkonverter_text.cpp core/text/cp1252.cpp
          platform/timebase.cpp platform/userstep.cpp platform/cnumeric.cpp platform/regularfile.cpp
  INCLUDES import core platform handsetfs
  RUNS 10000)
