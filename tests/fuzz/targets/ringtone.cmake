korvo_fuzz_target(NAME ringtone QT
  SOURCES tests/fuzz/ringtone_fuzz.cpp phonebook/ringtonereplies.cpp
  INCLUDES core phonebook
  RUNS 20000)
