korvo_fuzz_target(NAME addressbook_props QT
  SOURCES tests/fuzz/addressbook_props_fuzz.cpp tests/fuzz/quietneighbours.cpp
          import/clswab.cpp import/wabrows.cpp
          import/importrules.cpp import/importdates.cpp import/importfile.cpp
          platform/addressbook.cpp
          core/text/mdlkonverter_text.cpp core/text/cp1252.cpp
          platform/timebase.cpp platform/userstep.cpp platform/cnumeric.cpp platform/regularfile.cpp
  INCLUDES import platform core handsetfs
  RUNS 20000)
