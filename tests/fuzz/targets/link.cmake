korvo_fuzz_target(NAME link QT
  SOURCES tests/fuzz/link_fuzz.cpp core/atreply.cpp core/phonereplies.cpp core/cp1252.cpp
  INCLUDES core
  RUNS 20000)
