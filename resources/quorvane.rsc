# The product resource library: texts, templates and bitmaps that the libraries load by id.

# Helper library texts (string-id base 950).
string 950 "Private"                      # a caller text that holds nothing to dial
string 951 "Default"                      # name of the default configuration
string 952 "Telephone quality"            # default recording quality

# Formatting templates (string-id base 900).
string 902 "\\First \\Last"               # names, default style and fallback
string 903 "\\Last, \\First"              # names, style 1
string 904 "\\Last \\First"               # names, style 2
string 905 "\\Hours:\\ZMinutes:\\ZSeconds" # time spans
string 906 "\\Date \\Time"                # date and time, default style
string 907 "\\Date"                       # date only, style 2 and fallback
string 908 "\\Time"                       # time only, style 3

# ---------------------------------------------------------------------------------------------
# Address book engine (contactbook): name formats, number types, captions, slot descriptions
# and query templates. Query templates are printf-style; every %s stands inside apostrophes and
# receives text the engine has already escaped for its literal.

# Display names by name order.
string 52 "%s %s"                         # first name, last name
string 53 "%s"                            # first name only (orders 1 and 4)
string 54 "%s"                            # last name only (orders 0, 2, 3 and 4)
string 55 "%s, %s"                        # last name, first name
string 56 "%s"                            # first name only (orders 0, 2 and 3)
string 57 "%s"                            # last name only (order 1)

# Number type labels.
string 22 "Data"
string 23 "Fax"
string 24 "Voice"
string 25 "Voice/Fax"
string 26 "Voice/Fax/Data"
string 27 "Other"
string 28 "Pager"

# Descriptions a new person's phone slots 1 to 8 get.
string 40017 "Home"
string 40018 "Home Fax"
string 84 "Work"
string 40019 "Work Fax"
string 40020 "Mobile"
string 40021 "Pager"
string 40022 "Other"
string 40023 "Other Fax"

# Captions of the person property list's rows.
string 16432 "First Name"
string 16433 "Last Name"
string 16451 "Sort Key"
string 16435 "Title"
string 16434 "Company"
string 16436 "Address 1"
string 16437 "Address 2"
string 16438 "City"
string 16439 "State"
string 16440 "Zip Code"
string 16441 "Country"
string 40098 "Video Phone"
string 16442 "Number 1"
string 16443 "Number 2"
string 16444 "Number 3"
string 16445 "Number 4"
string 16446 "Number 5"
string 16447 "Number 6"
string 16448 "Number 7"
string 16449 "Number 8"
string 16450 "Description"

# The service: entry icons (16 pixels wide, magenta mask), the root's caption, menus of the
# entries, the deletion question, the new group's name and the new person's e-mail description.
bitmap 108 "entry_images.bmp"
string 11 "Do you want to delete the selected entry?"
string 12 "Delete Entry"
string 29000 "&Open Phone List"
string 29001 "&Delete"
string 29002 "New &Person"
string 29003 "New &Group"
string 29004 "&Print..."
string 32056 "Address Book"
string 32061 "&Sort"
string 32062 "By &Company"
string 32063 "By &First Name"
string 32064 "By &Last Name"
string 32070 "New Group"
string 40099 "E-mail"
string 40027 "The details of this entry cannot be shown."
string 40034 "Address Book"
# Property list captions (description and value columns of a person, of a group's members).
string 40037 "Property"
string 40038 "Value"
string 40039 "First Name"
string 40040 "Last Name"
# Switches: last name first, country first in addresses, the sort text (first character).
string 40091 "0"
string 40094 "0"
string 40082 "1"
# Phone-number masks and display formats by area-code digits (3, 4, 5, 6). A format takes the
# country code, the area code and the number. Every mask holds six input positions for the
# country and the area code together and starts the local number at position 12 (where the Tab
# key's last segment begins), so a longer area code leaves fewer positions to the country code.
string 40086 "+ %s (%s) %s"
string 40087 "+ 999 (999) 999-9999"
string 40088 "+ %s (%s) %s"
string 40089 "+ 99 (9999) 999-9999"
string 40084 "+ %s (%s) %s"
string 40085 "+ 9 (99999) 999-9999"
string 40095 "+ %s (%s) %s"
string 40096 "+  (999999) 999-9999"
# Names of the number types 0 to 3.
string 42 "Voice"
string 46 "Fax"
string 48 "Voice/Fax"
string 82 "Pager"

# ---- The entry property dialog (begin) ----
# The phone-number composer: parts of a number, the preview, and its messages.
string 40100 "Please enter a country code and a local number."
string 40101 "Please use only the digits 0 to 9 in each part of the number."
string 40102 "?"
dialog 142 0 0 220 120
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Phone Number"
  font 8 "MS Sans Serif"
  control STATIC IDC_STATIC "&Number:" 7 9 50 8
  control EDIT 1171 "" 60 7 153 12 style ES_AUTOHSCROLL | ES_READONLY | WS_TABSTOP | WS_BORDER
  control STATIC IDC_STATIC "&Country code:" 7 25 50 8
  control EDIT 1170 "" 60 23 40 12 style ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER
  control STATIC IDC_STATIC "&Area code:" 110 25 50 8
  control EDIT 1167 "" 163 23 50 12 style ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER
  control STATIC IDC_STATIC "&Local number:" 7 41 50 8
  control EDIT 1168 "" 60 39 80 12 style ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER
  control STATIC IDC_STATIC "E&xtension:" 7 57 50 8
  control EDIT 1169 "" 60 55 40 12 style ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER
  control STATIC IDC_STATIC "Result:" 7 75 50 8
  control STATIC 1172 "" 60 75 153 8
  control BUTTON IDOK "OK" 106 99 50 14 style BS_DEFPUSHBUTTON | WS_TABSTOP
  control BUTTON IDCANCEL "Cancel" 163 99 50 14 style WS_TABSTOP
end
# The property list: group member captions, the message of a click on a MAPI entry, the
# characters of the sort-key row (a separator, then items or ranges), the dialability question.
string 32066 "Last Name"
string 32067 "First Name"
string 13 "Address Book"
string 58 "Entries of this address book cannot be changed here."
string 40093 "-0-9a-Z"
string 40032 "This number cannot be dialed from the current location. Do you want to keep it?"
string 40042 "+%s (%s) %s"
string 40105 "+%s %s"                      # the same for a number without an area code
# The dialog: the property list over 1151 (enlarged) or 1152, the caller-ID and notes pages over
# 1149, the toolbar at 1150 (its images: notes, caller ID), the details page over 1155. The
# toolbar is 56 x 44 pixels, whatever the font: the list starts below it.
bitmap 109 "property_toolbar.bmp"
string 40006 "Caller ID"
string 40007 "Notes"
dialog 138 0 0 260 200
  style WS_POPUP | WS_CAPTION | WS_SYSMENU
  caption "Properties"
  font 8 "MS Sans Serif"
  control STATIC 1150 "" 4 4 30 20 style not WS_VISIBLE
  control STATIC 1151 "" 4 34 252 134 style not WS_VISIBLE
  control STATIC 1152 "" 4 34 252 64 style not WS_VISIBLE
  control STATIC 1149 "" 4 100 252 68 style not WS_VISIBLE
  control STATIC 1155 "" 4 170 252 26 style not WS_VISIBLE
end
dialog 139 0 0 260 220
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Properties"
  font 8 "MS Sans Serif"
  control STATIC 1150 "" 4 4 30 20 style not WS_VISIBLE
  control STATIC 1151 "" 4 34 252 134 style not WS_VISIBLE
  control STATIC 1152 "" 4 34 252 64 style not WS_VISIBLE
  control STATIC 1149 "" 4 100 252 68 style not WS_VISIBLE
  control STATIC 1155 "" 4 170 252 26 style not WS_VISIBLE
  control BUTTON IDOK "OK" 150 200 50 14 style BS_DEFPUSHBUTTON | WS_TABSTOP
  control BUTTON IDCANCEL "Cancel" 206 200 50 14 style WS_TABSTOP
end
# The caller-ID page: what happens when this person calls, with its files and their messages.
string 19 "Sound files (*.wav)|*.wav|All files (*.*)|*.*||"
string 20 "wav"
string 21 "*.wav"
string 30010 "The greeting file cannot be found. Please choose an existing file."
string 30011 "The ring file cannot be found. Please choose an existing file."
string 40035 "Greeting"
string 40036 "Ring"
dialog 111 0 0 252 68
  style WS_CHILD
  font 8 "MS Sans Serif"
  control BUTTON 1060 "Do not &ring" 4 2 120 10 style BS_AUTOCHECKBOX | WS_TABSTOP
  control BUTTON 1061 "Ring with another &sound:" 4 14 120 10 style BS_AUTOCHECKBOX | WS_TABSTOP
  control EDIT 1065 "" 14 26 180 12 style ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER
  control BUTTON 1068 "&Browse..." 198 26 50 12 style WS_TABSTOP
  control BUTTON 1063 "Do not &answer" 130 2 118 10 style BS_AUTOCHECKBOX | WS_TABSTOP
  control BUTTON 1064 "Answer and &hang up" 130 14 118 10 style BS_AUTOCHECKBOX | WS_TABSTOP
  control BUTTON 1062 "Greet with another &greeting:" 4 40 160 10 style BS_AUTOCHECKBOX | WS_TABSTOP
  control EDIT 1066 "" 14 52 180 12 style ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER
  control BUTTON 1067 "B&rowse..." 198 52 50 12 style WS_TABSTOP
end
# The notes page.
dialog 110 0 0 252 68
  style WS_CHILD
  font 8 "MS Sans Serif"
  control EDIT 1009 "" 0 0 252 68 style ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP | WS_BORDER
end
# The details page: the default connection, and with the server product the speed-dial number.
string 32059 "Address Book"
string 40103 "Please enter a speed-dial number from %1!d! to %2!d!."
string 40104 "Speed-dial number %1!d! already belongs to %2."
dialog 137 0 0 252 26
  style WS_CHILD
  font 8 "MS Sans Serif"
  control STATIC 1174 "&Default number:" 4 4 60 8
  control COMBOBOX 1056 "" 70 2 120 80 style CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
  control BUTTON 1122 "Speed dial" 196 2 52 10 style BS_AUTOCHECKBOX | WS_TABSTOP | not WS_VISIBLE
end
dialog 143 0 0 252 26
  style WS_CHILD
  font 8 "MS Sans Serif"
  control STATIC 1174 "&Default number:" 4 4 60 8
  control COMBOBOX 1056 "" 70 2 96 80 style CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
  control BUTTON 1122 "&Speed dial:" 170 2 52 10 style BS_AUTOCHECKBOX | WS_TABSTOP
  control EDIT 1173 "" 224 1 24 12 style ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER
end
# ---- The entry property dialog (end) ----

# ---- The phone list (begin) ----
# The dialog: the tree over 1157, the property dialog over 1163, the toolbar at the top (its
# images: 0 unused, new person, print, dial, delete, import, export); the second popup holds the
# commands whose state follows the selection.
bitmap 11111 "phone_list_toolbar.bmp"
string 32057 "&Choose"
string 32058 "Close"
string 32060 "Choose an Entry"
string 40097 "Sort Text"
string 43 "All Entries"
string 44 "E-mail"
string 10 "This number cannot be dialed from the current location."
# Tool tips: the boxes and the buttons (by control and command id).
string 40016 "Show"
string 40015 "Sort by"
string 40010 "New person"
string 40013 "Print"
string 40014 "Dial"
string 40012 "Delete"
string 40008 "Import"
string 40009 "Export"
menu 117
  popup "&File"
    item "New &Person" 40010
    item "New &Group" 40011
    separator
    item "&Import..." 40008
    item "&Export..." 40009
    separator
    item "&Close" 57665
  end
  popup "&Entry"
    item "&Dial" 40014
    item "De&lete" 40012
    item "&Print..." 40013
    separator
    item "Sort by &Last Name" 40016
    item "Sort by &First Name" 40015
    item "Sort by Sort &Text" 40018
    separator
    item "&Caller ID" 40006
    item "&Notes" 40007
  end
  popup "&Help"
    item "&Help" 57669
  end
end
dialog 117 0 0 430 250
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Address Book"
  font 8 "MS Sans Serif"
  menu 117
  control STATIC 1157 "" 4 22 158 204 style not WS_VISIBLE
  control STATIC 1163 "" 166 22 260 204 style not WS_VISIBLE
  control BUTTON IDOK "&Choose" 320 232 50 14 style BS_DEFPUSHBUTTON | WS_TABSTOP
  control BUTTON IDCANCEL "Close" 376 232 50 14 style WS_TABSTOP
end
# Printing of entries: the print template (the standard ids: 1056 all entries, 1057 the selected
# entry, 1139 the printer, 1154 the copies, 1041 collate), the document name, the page's texts
# (printf-style), the face and character set of its fonts.
dialog 130 0 0 220 110
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Print"
  font 8 "MS Sans Serif"
  control STATIC IDC_STATIC "&Printer:" 7 9 40 8
  control COMBOBOX 1139 "" 50 7 163 80 style CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
  control BUTTON IDC_STATIC "Print" 7 24 120 48 style BS_GROUPBOX
  control BUTTON 1056 "&All entries" 14 36 100 10 style BS_RADIOBUTTON | WS_GROUP | WS_TABSTOP
  control BUTTON 1057 "&Selected entry" 14 52 100 10 style BS_RADIOBUTTON
  control STATIC IDC_STATIC "&Copies:" 136 36 30 8
  control EDIT 1154 "1" 170 34 30 12 style ES_NUMBER | WS_GROUP | WS_TABSTOP | WS_BORDER
  control BUTTON 1041 "C&ollate" 136 54 70 10 style BS_AUTOCHECKBOX | WS_TABSTOP
  control BUTTON IDOK "OK" 107 88 50 14 style BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP
  control BUTTON IDCANCEL "Cancel" 163 88 50 14 style WS_TABSTOP
end
string 40043 "Address Book"
string 32000 "%s"
string 32055 "%s, %s %s"
string 32004 "Speed dial"
string 32001 "Phone Numbers"
string 32005 "+%s (%s) %s   %s"
string 32006 "+%s %s   %s"                 # a number without an area code
string 32003 "Call Handling"
string 32049 "Do not ring"
string 32050 "Greet with %s"
string 32051 "Ring with %s"
string 32052 "Do not answer"
string 32053 "Answer and hang up"
string 32054 "Notes"
string 40083 "DejaVu Sans"
string 40090 "0"
# ---- The phone list (end) ----

# Query templates: one row of GROUPINF, ADDRESS by key; one membership of GROUPDAT.
string 31000 "(GROUP_ID = %d)"
string 31001 "(PERSON_ID = %d)"
string 31015 "(GROUP_ID = %d) .AND. (PERSON_ID = %d)"
# A MAPI member of a group by its display name (already escaped for the literal).
string 31030 "(MAPI_ENTRY = 1) .AND. (TRIM(DISP_NAME) = '%s')"
# Phone slot terms: slot number 1..8, then the text (the number in dial digits for 31008).
string 31008 "(TRIM(HNUM_%d) = '%s')"
string 31010 "(TRIM(NUM_CTRY%d) = '%s')"
string 31011 "(TRIM(NUM_AREA%d) = '%s')"
string 31012 "(UPPER(TRIM(NUM_DES%d)) = UPPER('%s'))"
# E-mail terms: slot number 1..5, then the text.
string 31013 "(UPPER(TRIM(EMAIL_ADR%d)) = UPPER('%s'))"
string 31014 "(UPPER(TRIM(EMAIL_DES%d)) = UPPER('%s'))"
# A slot with a number whose type has the digits: slot, digits, slot (31028: alias, slot,
# digits, alias, slot).
string 31027 "((TRIM(NUM_%d) > ' ') .AND. ('%s' $ NT_STR%d))"
string 31028 "((TRIM(%s->NUM_%d) > ' ') .AND. ('%s' $ %s->NT_STR%d))"
# Lookups for the host: the display-name query (the name already escaped for the literal), and
# a number composed for the dialability check: country, area and number; country and number.
string 40092 "(TRIM(LAST_NAME)+', '+TRIM(FIRST_NAME) = '%s')"
string 9669 "+%s (%s) %s"
string 9670 "+%s %s"


# ---- The import and export viewers and the progress dialog (begin) ----
# What the export preview shows for the notes, the file viewer's messages (a file held by another
# program, a file that cannot be opened), the progress dialog of a long operation (shown as it is
# made, so that its Cancel can be reached while the operation runs).
string 30015 "(notes)"
string 40044 "The file is in use by another program. Close it there and try again."
string 40045 "The file cannot be opened. Check its name and location."
dialog 141 0 0 200 62
  style WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU
  caption "Please Wait"
  font 8 "MS Sans Serif"
  control STATIC 1166 "" 7 7 186 8
  control "msctls_progress32" 1165 "" 7 20 186 10 style WS_BORDER
  control BUTTON IDCANCEL "Cancel" 75 40 50 14 style WS_TABSTOP
end
# ---- The import and export viewers and the progress dialog (end) ----

# ---- The import and export wizards (begin) ----
# Files of both wizards (default extension, initial name, filter), the named delimiters (the
# first character of each counts), the text qualifiers (81 stands for none).
string 39 "txt"
string 40 "*.txt"
string 41 "Text files (*.txt)|*.txt|Comma separated files (*.csv)|*.csv|All files (*.*)|*.*||"
string 49 ", (comma)"
string 50 "; (semicolon)"
string 51 "  (space)"
string 79 "\" (double quote)"
string 80 "' (apostrophe)"
string 81 "{none}"
# The field captions of both wizards (the export writes each in brackets as its token).
string 40046 "First Name"
string 40047 "Last Name"
string 40048 "Title"
string 40049 "Company"
string 40050 "Address 1"
string 40051 "Address 2"
string 40052 "City"
string 40053 "State"
string 40054 "Zip Code"
string 40055 "Country"
string 40056 "Country Code 1"
string 40057 "Area Code 1"
string 40058 "Number 1"
string 40059 "Country Code 2"
string 40060 "Area Code 2"
string 40061 "Number 2"
string 40062 "Country Code 3"
string 40063 "Area Code 3"
string 40064 "Number 3"
string 40065 "Country Code 4"
string 40066 "Area Code 4"
string 40067 "Number 4"
string 40068 "Country Code 5"
string 40069 "Area Code 5"
string 40070 "Number 5"
string 40071 "Country Code 6"
string 40072 "Area Code 6"
string 40073 "Number 6"
string 40074 "Country Code 7"
string 40075 "Area Code 7"
string 40076 "Number 7"
string 40077 "Country Code 8"
string 40078 "Area Code 8"
string 40079 "Number 8"
string 40080 "Notes"
string 40081 "Sort Key"
# The import run: the progress captions and the question after a cancel.
string 40028 "Importing"
string 40029 "The import was stopped. Do you want to remove the persons imported so far?"
string 40030 "Removing imported persons"
string 40031 "Import"
# The import run's report when it did not take the file whole (printf-style: counts; 31044 also
# the longest record).
string 31040 "The file holds no records. Nothing was imported."
string 31041 "%d of %d records were imported."
string 31042 "%d records were not imported: the address book is in use by another program. Import them again when it is free."
string 31043 "%d records were not imported: the address book could not be written."
string 31044 "%d records were longer than %d characters and were cut."
string 31045 "%d control characters were left out of the values."
string 31047 "%d of the imported persons could not be removed; they stay in the address book."
# The same texts where the count is one.
string 31048 "%d of %d record was imported."
string 31049 "%d record was not imported: the address book is in use by another program. Import it again when it is free."
string 31050 "%d record was not imported: the address book could not be written."
string 31051 "%d record was longer than %d characters and was cut."
string 31052 "%d control character was left out of the values."
string 31053 "%d of the imported persons could not be removed; it stays in the address book."
# What else an import could not keep as the file has it, with its singular next.
string 31054 "%d characters have no form in the code page and were stored as \"?\"."
string 31055 "%d character has no form in the code page and was stored as \"?\"."
string 31056 "%d values were longer than their fields and were cut to fit."
string 31057 "%d value was longer than its field and was cut to fit."
string 31058 "%d records open a qualifier that the file never closes; each was read to the end of its line."
string 31059 "%d record opens a qualifier that the file never closes; it was read to the end of its line."
# The export's file checks; 31016 and 31018 are printf-style with one text.
string 40026 "Please enter the name of the file to export to."
string 31016 "The folder %s does not exist."
string 31017 "The file already exists. Do you want to replace it?"
string 31018 "\"%s\" is not a file name."
string 31019 "The file cannot be created."
string 31020 "The file could not be written."
string 31046 "The address book is in use by another program. Export again when it is free."
# The import wizard: its frame (the steps go below 1106, the file viewer over 1118) and its three
# steps: the file, the delimiters and the qualifier, the column templates. Each step's controls are
# made in the frame from 1106 on, scaled by a dialog made from the step's template and never shown
# (which a child style could not make), so that a step is laid out in the frame's dialog units, as
# the frame is, in whatever face stands for the font: each fits within 286 x 58 units, above the
# viewer.
dialog 122 0 0 300 214
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Import"
  font 8 "MS Sans Serif"
  control STATIC 1106 "" 7 7 2 2 style not WS_VISIBLE
  control STATIC 1118 "" 7 70 286 118 style not WS_VISIBLE
  control BUTTON 57669 "&Help" 7 194 50 14 style WS_TABSTOP
  control BUTTON 1103 "< &Back" 88 194 50 14 style WS_TABSTOP
  control BUTTON 1104 "&Next >" 140 194 50 14 style WS_TABSTOP
  control BUTTON 1105 "&Import" 192 194 50 14 style WS_TABSTOP
  control BUTTON IDCANCEL "Cancel" 244 194 50 14 style WS_TABSTOP
end
dialog 123 0 0 286 58
  style WS_POPUP | DS_SETFONT
  font 8 "MS Sans Serif"
  control STATIC IDC_STATIC "File &name:" 0 2 44 10 style SS_LEFTNOWORDWRAP
  control EDIT 1107 "" 48 0 182 12 style ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER
  control BUTTON 1116 "B&rowse..." 236 0 50 14 style WS_TABSTOP
end
dialog 119 0 0 286 58
  style WS_POPUP | DS_SETFONT
  font 8 "MS Sans Serif"
  control BUTTON IDC_STATIC "Delimiters" 0 0 180 44 style BS_GROUPBOX
  control BUTTON 1112 "&Comma" 8 12 50 10 style BS_AUTOCHECKBOX | WS_TABSTOP
  control BUTTON 1110 "&Semicolon" 62 12 56 10 style BS_AUTOCHECKBOX | WS_TABSTOP
  control BUTTON 1109 "S&pace" 122 12 50 10 style BS_AUTOCHECKBOX | WS_TABSTOP
  control BUTTON 1108 "&Tab" 8 28 50 10 style BS_AUTOCHECKBOX | WS_TABSTOP
  control BUTTON 1111 "&Other:" 62 28 40 10 style BS_AUTOCHECKBOX | WS_TABSTOP
  control EDIT 1121 "" 104 27 16 12 style ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER
  control STATIC IDC_STATIC "Text &qualifier:" 190 2 96 10 style SS_LEFTNOWORDWRAP
  control COMBOBOX 1113 "" 190 12 96 60 style CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
end
dialog 121 0 0 286 58
  style WS_POPUP | DS_SETFONT
  font 8 "MS Sans Serif"
  control STATIC IDC_STATIC "&Template:" 0 2 44 10 style SS_LEFTNOWORDWRAP
  control EDIT 1131 "" 48 0 238 12 style ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER
  control STATIC IDC_STATIC "&Fields:" 0 18 44 10 style SS_LEFTNOWORDWRAP
  control LISTBOX 1129 "" 48 16 238 42 style LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP
end
# The export wizard: its frame and its two steps: the file, the delimiter and the qualifier;
# the columns' templates (in the frame's dialog units, as the import's steps).
dialog 127 0 0 300 214
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Export"
  font 8 "MS Sans Serif"
  control STATIC 1106 "" 7 7 2 2 style not WS_VISIBLE
  control STATIC 1118 "" 7 70 286 118 style not WS_VISIBLE
  control BUTTON 57669 "&Help" 7 194 50 14 style WS_TABSTOP
  control BUTTON 1103 "< &Back" 88 194 50 14 style WS_TABSTOP
  control BUTTON 1104 "&Next >" 140 194 50 14 style WS_TABSTOP
  control BUTTON 1105 "&Finish" 192 194 50 14 style WS_TABSTOP
  control BUTTON IDCANCEL "Cancel" 244 194 50 14 style WS_TABSTOP
end
dialog 128 0 0 286 58
  style WS_POPUP | DS_SETFONT
  font 8 "MS Sans Serif"
  control STATIC 1120 "File &name:" 0 2 44 10 style SS_LEFTNOWORDWRAP
  control EDIT 1130 "" 48 0 182 12 style ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER
  control BUTTON 1116 "B&rowse..." 236 0 50 14 style WS_TABSTOP
  control BUTTON 1135 "Delimiter" 0 17 180 41 style BS_GROUPBOX
  control BUTTON 1112 "&Comma" 8 29 50 10 style BS_AUTOCHECKBOX | WS_TABSTOP
  control BUTTON 1110 "&Semicolon" 62 29 56 10 style BS_AUTOCHECKBOX | WS_TABSTOP
  control BUTTON 1109 "S&pace" 122 29 50 10 style BS_AUTOCHECKBOX | WS_TABSTOP
  control BUTTON 1108 "&Tab" 8 44 50 10 style BS_AUTOCHECKBOX | WS_TABSTOP
  control BUTTON 1111 "&Other:" 62 44 40 10 style BS_AUTOCHECKBOX | WS_TABSTOP
  control EDIT 1121 "" 104 43 16 12 style ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER
  control STATIC 1140 "Text &qualifier:" 190 19 96 10 style SS_LEFTNOWORDWRAP
  control COMBOBOX 1113 "" 190 29 96 60 style CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
end
dialog 126 0 0 286 58
  style WS_POPUP | DS_SETFONT
  font 8 "MS Sans Serif"
  control STATIC 1132 "&Template:" 0 2 44 10 style SS_LEFTNOWORDWRAP
  control EDIT 1131 "" 48 0 238 12 style ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER
  control STATIC IDC_STATIC "&Fields:" 0 18 44 10 style SS_LEFTNOWORDWRAP
  control LISTBOX 1129 "" 48 16 238 42 style LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP
end
# ---- The import and export wizards (end) ----
