korvo_fuzz_target(NAME port_table QT QT_MODULES SerialPort
  SOURCES tests/fuzz/port_table_fuzz.cpp core/link/comporttable.cpp platform/registrystore.cpp
          core/settings/clsregistry.cpp core/settings/settingsstore.cpp platform/atomicfile.cpp core/settings/sy.cpp
          core/text/cp1252.cpp
  INCLUDES core core/settings platform
  RUNS 2000)
