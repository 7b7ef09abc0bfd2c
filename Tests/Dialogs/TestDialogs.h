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
