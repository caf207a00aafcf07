korvo_fuzz_target(NAME port_table QT QT_MODULES SerialPort
  SOURCES tests/fuzz/port_table_fuzz.cpp core/link/comporttable.cpp platform/registrystore.cpp
          platform/atomicfile.cpp
          platform/filelock.cpp platform/regularfile.cpp platform/timebase.cpp platform/cnumeric.cpp
          platform/userstep.cpp
  INCLUDES core platform)
