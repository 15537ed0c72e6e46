# Dialogs for the user area's tests, compiled by rescomp at build time.
define IDD_CONTACT 200
define IDD_PRINT_CHOICE 130
define IDC_NAME 1001
define IDC_PRIVATE 1002
define IDC_LIST 1003
define IDC_SCROLL 1004
define IDC_KIND 1005

dialog IDD_CONTACT 0 0 200 120
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Contact"
  font 8 "MS Sans Serif"
  control STATIC IDC_STATIC "&Name:" 7 9 40 8
  control EDIT IDC_NAME "" 50 7 120 14 style ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER
  control BUTTON IDC_PRIVATE "&Private" 50 25 80 10 style BS_AUTOCHECKBOX | WS_TABSTOP
  control LISTBOX IDC_LIST "" 7 40 60 40 style WS_BORDER | WS_VSCROLL
  control SCROLLBAR IDC_SCROLL "" 70 40 10 40 style 1  # SBS_VERT
  control COMBOBOX IDC_KIND "" 90 40 80 60 style CBS_DROPDOWNLIST | WS_TABSTOP
  control BUTTON IDOK "OK" 90 100 50 14 style BS_DEFPUSHBUTTON | WS_TABSTOP
  control BUTTON IDCANCEL "Cancel" 145 100 50 14 style WS_TABSTOP
end

dialog IDD_PRINT_CHOICE 0 0 160 80
  style WS_POPUP | WS_CAPTION | DS_MODALFRAME
  caption "Print entries"
  font 8 "MS Sans Serif"
  control BUTTON 1056 "&All entries" 7 7 100 10 style BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP
  control BUTTON 1057 "&Selected entry" 7 21 100 10 style BS_AUTORADIOBUTTON
  control BUTTON IDOK "OK" 50 60 50 14 style BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP
  control BUTTON IDCANCEL "Cancel" 105 60 50 14 style WS_TABSTOP
end
