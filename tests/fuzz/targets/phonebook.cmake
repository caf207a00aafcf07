korvo_fuzz_target(NAME phonebook QT
  SOURCES tests/fuzz/phonebook_fuzz.cpp phonebook/pbrows.cpp
          phonebook/pbfiles.cpp phonebook/melodynames.cpp
          core/text/mdldiv.cpp core/text/mdlkonverter_text.cpp core/text/cp1252.cpp
          core/settings/sy.cpp platform/timebase.cpp platform/cnumeric.cpp platform/regularfile.cpp
          platform/userstep.cpp
  INCLUDES core platform phonebook
  RUNS 20000)
