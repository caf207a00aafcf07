korvo_fuzz_target(NAME export_settings QT
  SOURCES tests/fuzz/export_settings_fuzz.cpp export/exportsettings.cpp
          core/settings/settingsstore.cpp platform/atomicfile.cpp core/settings/sy.cpp
          platform/filelock.cpp platform/regularfile.cpp platform/timebase.cpp platform/userstep.cpp
          platform/cnumeric.cpp
  INCLUDES export core platform)
