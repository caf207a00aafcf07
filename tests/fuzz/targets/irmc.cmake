korvo_fuzz_target(NAME irmc_replies QT
  SOURCES tests/fuzz/irmc_fuzz.cpp handsetfs/irmcreplies.cpp handsetfs/obexpacket.cpp
          core/text/cp1252.cpp
  INCLUDES handsetfs core
  RUNS 20000)
korvo_fuzz_target(NAME memory_answer QT
  SOURCES tests/fuzz/memory_answer_fuzz.cpp handsetfs/irmcreplies.cpp handsetfs/obexanswer.cpp
          handsetfs/obexpacket.cpp core/text/cp1252.cpp
  INCLUDES handsetfs core
  RUNS 20000)
