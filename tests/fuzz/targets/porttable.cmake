korvo_fuzz_target(NAME port_table QT QT_MODULES SerialPort
  SOURCES tests/fuzz/port_table_fuzz.cpp core/link/comporttable.cpp platform/registrystore.cpp
          platform/atomicfile.cpp
  INCLUDES core platform)
