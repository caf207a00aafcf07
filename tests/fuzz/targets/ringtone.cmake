korvo_fuzz_target(NAME ringtone QT
  SOURCES tests/fuzz/ringtone_fuzz.cpp mainwindow/phonebook/ringtonereplies.cpp
  INCLUDES core mainwindow
  RUNS 20000)
