# Resource script compiled by the build (qv_add_resource_module) for the resource tests.
define IDD_EXPORT_STEP 2001
define IDD_OPTIONS 2002
define IDM_MAIN 300
define IDB_LOGO 400
define IDC_NAME 1001
define IDC_TREE 1002
define IDC_LIST 1003
define IDC_PROGRESS 1004
define ID_FILE_OPEN 40001
define ID_FILE_EXIT 40002
define ID_VIEW_SMALL 40010
define ID_VIEW_LARGE 40011

string 15 "fifteen"
string 16 "sixteen"
string 17 "seventeen"
string 950 "No \"dialable\"\tcharacters\\here\n"
string 951 "Café # not a comment"

dialog IDD_EXPORT_STEP 0 0 220 120
  style WS_CHILD | DS_CONTROL | WS_VISIBLE
  caption "Export step"
  font 8 "MS Sans Serif"
  control STATIC IDC_STATIC "&Name:" 7 9 40 8 style SS_LEFT
  control EDIT IDC_NAME "" 50 7 120 14 style ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER exstyle WS_EX_CLIENTEDGE
  control "SysTreeView32" IDC_TREE "" 7 25 100 60 style TVS_HASLINES | TVS_HASBUTTONS | WS_TABSTOP
  control "SysListView32" IDC_LIST "" 110 25 100 60 style LVS_REPORT | not WS_VISIBLE data hex "01 02 03 04 05 06"
  control "msctls_progress32" IDC_PROGRESS "" 7 90 200 8
  control BUTTON IDOK "OK" -5 100 50 14 style BS_DEFPUSHBUTTON | WS_TABSTOP
  control 0x0085 2005 "" 60 100 50 40 style CBS_DROPDOWNLIST
end

dialog "OPTIONS" 10 20 180 90 extended
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  exstyle WS_EX_CONTEXTHELP
  helpid 77
  caption "Options"
  font 9 "Segoe UI" 700 1 0
  menu IDM_MAIN
  control "RICHEDIT" 3001 "Rich" 5 5 100 40 helpid 5 style ES_MULTILINE
  control LISTBOX 3002 "" 5 50 100 30 style LBS_STANDARD
end

menu IDM_MAIN
  popup "&File"
    item "&Open..." ID_FILE_OPEN
    separator
    item "E&xit" ID_FILE_EXIT MF_GRAYED
  end
  popup "&View"
    popup "&Icons"
      item "&Small" ID_VIEW_SMALL MF_CHECKED
      item "&Large" ID_VIEW_LARGE
    end
  end
  item "&Help" 9 MF_HELP
end

bitmap IDB_LOGO "two_by_two.bmp"
rcdata 500 hex "de ad be ef"
rcdata "Greeting" text "hi\n"

icon 700 "two_by_two.ico"
accelerators 600
  key "^P" ID_FILE_OPEN
  key "p" 40100 VIRTKEY CONTROL SHIFT
  key VK_F1 40101 VIRTKEY
  key VK_DELETE 40102 VIRTKEY ALT NOINVERT
end
