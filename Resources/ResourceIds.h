// Dialog template ids. Control ids live with each dialog's code.
#pragma once

#define IDD_SECTION 2
#define IDD_ABF_IMPORT 3000
#define IDD_KORVANE_IMPORT 3001
#define IDD_ATF_IMPORT 3002
#define IDD_PATCHMASTER_IMPORT 3003
#define IDD_PULSE_IMPORT 3004
#define IDD_SON_IMPORT 3005
