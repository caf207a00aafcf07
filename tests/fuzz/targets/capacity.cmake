korvo_fuzz_target(NAME capacity QT
  SOURCES tests/fuzz/capacity_fuzz.cpp tests/fuzz/quietneighbours.cpp
          phonebook/vcfrows.cpp import/importrules.cpp import/importfile.cpp
          import/importdates.cpp handsetfs/memreserve.cpp core/text/mdlkonverter_text.cpp
          core/text/cp1252.cpp
          platform/timebase.cpp platform/userstep.cpp platform/cnumeric.cpp platform/regularfile.cpp
  INCLUDES phonebook import handsetfs platform core
  RUNS 20000)
