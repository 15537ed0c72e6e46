# Wizard steps for the dialog-template control cloner's tests, compiled by the build.
define IDD_STEP 2001
define IDD_LABELS 2002
define IDC_NAME 1001
define IDC_COLOUR 1002
define IDC_GRID 1003
define IDC_BROWSE 1004

dialog IDD_STEP 0 0 200 100
  style WS_CHILD
  font 8 "MS Sans Serif"
  control STATIC IDC_STATIC "&Name:" 4 2 40 8 style SS_LEFT
  control EDIT IDC_NAME "" 50 0 100 12 style WS_TABSTOP | WS_BORDER
  control "SysListView32" IDC_GRID "" 4 16 150 40 style LVS_REPORT | WS_TABSTOP data hex "01 02 03 04 05 06"
  control 0x0085 IDC_COLOUR "" 4 60 80 40 style CBS_DROPDOWNLIST | WS_TABSTOP
  control BUTTON IDC_BROWSE "Browse" 160 0 36 12 style WS_TABSTOP
end

dialog IDD_LABELS 0 0 100 60
  style WS_CHILD
  font 8 "MS Sans Serif"
  control STATIC IDC_STATIC "Same" 0 0 40 8
  control STATIC IDC_STATIC "Same" 0 10 40 8
  control "QvClonerTestClass" 1010 "custom" 0 20 40 8
  control "NoSuchClass" 1011 "" 0 30 40 8
  control EDIT 1012 "" 0 40 40 12 style WS_TABSTOP
end
