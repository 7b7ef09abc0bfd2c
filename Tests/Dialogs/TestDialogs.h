// A small dialog template that only the tests carry: one control of each kind that the dialog
// driver works, and a preview control of the import dialogs' kind.
#pragma once

#define IDD_TEST_CONTROLS 900
#define IDC_TEST_CHECK 901
#define IDC_TEST_LIST 902
#define IDC_TEST_EDIT 903
#define IDC_TEST_ASK 904
#define IDC_TEST_SINGLE_LIST 905
#define IDC_TEST_PREVIEW 906
#define IDC_TEST_TEXT 907
#define IDC_TEST_SECTION 908
#define IDC_TEST_HELP 909

// An import dialog of the kit's kind, with the controls the kit works on.
#define IDD_TEST_IMPORT 910
#define IDC_TEST_CHANNELS 4
#define IDC_TEST_SWEEPS 5
#define IDC_TEST_PREVIEW_PLOT 12
#define IDC_TEST_IMPORT_HELP 13
#define IDC_TEST_SECTION_TEXT 15
#define IDC_TEST_SECTION_BUTTON 16
