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
