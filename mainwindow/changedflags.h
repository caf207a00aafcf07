#pragma once
// The phone book and the provider list shown differ from the handset's.

extern bool blnTBChanged;
extern bool blnNEChanged;
