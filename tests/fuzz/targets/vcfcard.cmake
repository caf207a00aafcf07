korvo_fuzz_target(NAME vcfcard QT
  SOURCES tests/fuzz/vcfcard_fuzz.cpp phonebook/vcfcard.cpp
          phonebook/vcfrows.cpp handsetfs/vcfcoders.cpp core/text/cp1252.cpp
  INCLUDES phonebook handsetfs core
  RUNS 20000)
