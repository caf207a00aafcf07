korvo_fuzz_target(NAME obex_frame QT
  SOURCES tests/fuzz/obex_frame_fuzz.cpp handsetfs/obexpacket.cpp
  INCLUDES handsetfs
  RUNS 20000)
korvo_fuzz_target(NAME obex_listing QT
  SOURCES tests/fuzz/obex_listing_fuzz.cpp handsetfs/folderlisting.cpp handsetfs/obexpacket.cpp
          handsetfs/vcfcoders.cpp core/text/cp1252.cpp
  INCLUDES handsetfs core
  RUNS 20000)
korvo_fuzz_target(NAME obex_vcard QT
  SOURCES tests/fuzz/obex_vcard_fuzz.cpp handsetfs/vcfcoders.cpp core/text/cp1252.cpp
  INCLUDES handsetfs core
  RUNS 20000)
korvo_fuzz_target(NAME obex_chain QT
  SOURCES tests/fuzz/obex_chain_fuzz.cpp handsetfs/obexanswer.cpp handsetfs/obexpacket.cpp
  INCLUDES handsetfs
  RUNS 20000)
