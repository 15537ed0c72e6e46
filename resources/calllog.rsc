# The call log's resource library (phonelog): its texts, menus, bitmaps and templates, loaded
# through the module the machine-wide "\Phonelog" value "ResourceDLL" names.

# Call log (phonelog): directions (11000 + Direction), results (11002 + Result), the list's
# column titles, and the duration texts. The duration texts are printf-style with one integer
# and are appended to one another as they stand, so each carries its own spacing.
string 11000 "Outgoing"
string 11001 "Incoming"
string 11002 "Answered"                      # Result 0
string 11003 "No answer"                     # Result 1
string 11004 "Busy"                          # Result 2
string 11005 "Failed"                        # Result 3
string 11006 "Voice mail"                    # Result 4
string 11007 "Abandoned"                     # Result 5
string 11008 "Blocked"                       # Result 6
string 11009 "Time"
string 11010 "Location"
string 11011 "Number"
string 11012 "Name"
string 11016 "Result"
string 11024 "Duration"
string 11028 "Comments"
string 11025 "%d minute "
string 11060 "%d minutes "                   # also the text of no time at all
string 11058 "%d hour "
string 11059 "%d hours "
string 11026 "%d second"
string 11027 "%d seconds"
string 11077 ":"                             # between hours, minutes and seconds

# The call log's windows: the log window (frame 11111: title and menu; toolbar bitmap 11111 with
# the images of delete, clear, print, dial, export and properties), the list's 16-pixel images
# (bitmap 265, magenta mask: 1, 3, 4 activities, 8, 10, 11 the same marked, 5 and 6 the
# directions; each outlined in white, so that it shows on the selected row's highlight as on the
# window), its context menu, the questions, and the call's property pages. The activity
# lines are printf-style with ANSI texts only: 9603 kind and start, 11078 line and duration,
# 11079 the line.
string 11111 "Call Log"
string 11021 "Call Log"
string 11023 "Call Properties"
string 11062 "Delete this call from the log?"
string 11063 "Delete every call in the log?"
string 9603 "%s at %s"
string 11078 "%s, for %s"
string 11079 "%s (new)"
string 11080 "Conversation"
string 11081 "Message left"
string 11082 "Message played"
string 11083 "Transferred"
string 11084 "Recorded"
string 11085 "Fax"
# Printing of the list: document name, the page text (printf-style: an empty text, then the page
# number), the font's face and character set, and the message when the printer cannot start.
# The rows of the list: face, character set and character height in pixels (negative: without the
# internal leading) of the font every row is drawn in, at the weight the list asks for (100).
# The condensed face has no thin weight, so its book weight draws, and a name of the 110-pixel
# column keeps more of its letters.
string 11087 "DejaVu Sans Condensed"
string 11088 "0"
string 11089 "-12"
string 11110 "Call List"
string 9611 "%sPage %d"
string 61216 "DejaVu Sans"
string 11086 "0"
string 61702 "The call list could not be printed: the printer did not start the document."
bitmap 265 "calllog_images.bmp"
bitmap 11111 "calllog_toolbar.bmp"
icon 11111 "calllog.ico"

# The log window's keys: print, export, dial and properties (Delete is the list's own key).
accelerators 11111
  key "P" 11048 VIRTKEY CONTROL
  key "E" 40209 VIRTKEY CONTROL
  key "D" 11041 VIRTKEY CONTROL
  key VK_RETURN 11049 VIRTKEY ALT
end

menu 11111
  popup "&Log"
    item "&Print...\tCtrl+P" 11048
    item "E&xport...\tCtrl+E" 40209
    separator
    item "&Close" 57602
  end
  popup "&Call"
    item "&Dial\tCtrl+D" 11041
    item "&Properties\tAlt+Enter" 11049
    separator
    item "De&lete\tDel" 11050
    item "Clear &All" 11040
  end
  popup "&Help"
    item "&Help Topics" 40229
  end
end

menu 11112
  popup "Call"
    item "&Properties" 11049
    item "&Dial" 11041
    separator
    item "De&lete" 11050
  end
end

dialog 11054 0 0 230 130
  style WS_CHILD | WS_CAPTION | DS_SETFONT
  caption "Call"
  font 8 "MS Sans Serif"
  control STATIC -1 "Direction:" 7 7 60 8
  control EDIT 11033 "" 70 7 150 12 style ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP
  control STATIC -1 "Name:" 7 23 60 8
  control EDIT 11031 "" 70 23 150 12 style ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP
  control STATIC -1 "Number:" 7 39 60 8
  control EDIT 11034 "" 70 39 150 12 style ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP
  control STATIC -1 "Location:" 7 55 60 8
  control EDIT 11035 "" 70 55 150 12 style ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP
  control STATIC -1 "Time:" 7 71 60 8
  control EDIT 11036 "" 70 71 150 12 style ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP
  control STATIC -1 "Duration:" 7 87 60 8
  control EDIT 11038 "" 70 87 150 12 style ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP
  control STATIC -1 "Result:" 7 103 60 8
  control EDIT 11032 "" 70 103 150 12 style ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP
end

dialog 11057 0 0 230 130
  style WS_CHILD | WS_CAPTION | DS_SETFONT
  caption "Comments"
  font 8 "MS Sans Serif"
  control EDIT 11030 "" 7 7 216 116 style ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_BORDER | WS_TABSTOP
end

dialog 281 0 0 230 130
  style WS_CHILD | WS_CAPTION | DS_SETFONT
  caption "Activities"
  font 8 "MS Sans Serif"
  control EDIT 1694 "" 7 7 216 116 style ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER
end

# Export of the call list: the default extension and browse name, the qualifier entries (11068
# stands for none), the path messages (printf-style with one ANSI text: 11069 the directory,
# 11071 the name part), the replace question, the delimiters (the first character of 11072,
# 11073 and 1659), the browse filter and the file errors.
string 11064 "txt"
string 11065 "calls.txt"
string 11066 "'"
string 11067 "\""
string 11068 "{none}"
string 11069 "The folder %s does not exist."
string 11070 "The file exists already. Replace it?"
string 11071 "\"%s\" is not a file name: give the file a name."
string 11072 ","
string 11073 ";"
string 1659 " "
string 11074 "Text files (*.txt)|*.txt|All files (*.*)|*.*||"
string 11075 "The export file could not be created."
string 11076 "The export file could not be written."

dialog 127 0 0 260 150
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT
  caption "Export Call List"
  font 8 "MS Sans Serif"
  control STATIC 1106 "" 7 7 246 112 style not WS_VISIBLE
  control BUTTON 1360 "< &Back" 41 129 50 14 style WS_TABSTOP | WS_DISABLED
  control BUTTON 1104 "&Next >" 95 129 50 14 style WS_TABSTOP | WS_DISABLED
  control BUTTON 1105 "&Finish" 149 129 50 14 style WS_TABSTOP
  control BUTTON IDCANCEL "Cancel" 203 129 50 14 style WS_TABSTOP
end

# The export dialog's page: its controls are made inside dialog 127 over control 1106, scaled by
# a dialog made from this template and never shown, which a child style could not make.
dialog 128 0 0 246 112
  style WS_POPUP | DS_SETFONT
  font 8 "MS Sans Serif"
  control STATIC -1 "&File name:" 0 2 56 10 style SS_LEFTNOWORDWRAP
  control EDIT 1130 "" 58 0 134 12 style ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP
  control BUTTON 1116 "B&rowse..." 196 0 50 14 style WS_TABSTOP
  control BUTTON 1112 "&Comma" 8 32 74 10 style BS_AUTOCHECKBOX | WS_TABSTOP
  control BUTTON 1110 "&Semicolon" 8 44 74 10 style BS_AUTOCHECKBOX | WS_TABSTOP
  control BUTTON 1109 "S&pace" 8 56 74 10 style BS_AUTOCHECKBOX | WS_TABSTOP
  control BUTTON 1108 "&Tab" 8 68 74 10 style BS_AUTOCHECKBOX | WS_TABSTOP
  control BUTTON 1111 "&Other:" 86 32 52 10 style BS_AUTOCHECKBOX | WS_TABSTOP
  control EDIT 1121 "" 140 31 16 12 style ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP
  control BUTTON -1 "Delimiter" 0 18 162 76 style BS_GROUPBOX
  control STATIC -1 "Text &qualifier:" 168 20 78 10 style SS_LEFTNOWORDWRAP
  control COMBOBOX 1113 "" 168 32 78 60 style CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
  control STATIC 1120 "Every call of the log is exported, whatever line the window shows." 0 98 246 14
end
