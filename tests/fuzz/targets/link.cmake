korvo_fuzz_target(NAME link QT
  SOURCES tests/fuzz/link_fuzz.cpp core/link/atreply.cpp core/link/phonereplies.cpp core/text/cp1252.cpp
  INCLUDES core
  RUNS 20000)
