korvo_fuzz_target(NAME vcfcard QT
  SOURCES tests/fuzz/vcfcard_fuzz.cpp mainwindow/phonebook/vcfcard.cpp
          mainwindow/phonebook/vcfrows.cpp handsetfs/vcfcoders.cpp core/text/cp1252.cpp
  INCLUDES mainwindow handsetfs core
  RUNS 20000)
