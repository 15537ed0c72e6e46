# Skin "Corvel Advanced": the full keypad. Letters dial as their keypad digits, commas pause.

string 2101 "0123456789*#,ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"   # dial: from
string 2102 "0123456789*#,2223334445556667777888999922233344455566677778889999"   # dial: to
string 2103 "0123456789*#"                                                        # password: from
string 2104 "0123456789*#"                                                        # password: to
string 2105 "0123456789*#,ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"   # dialable
string 2106 "0123456789*# ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"   # readable

# Fonts: face, height, width, escapement, orientation, weight, italic, underline, strike-out,
# character set, output precision, clip precision, quality, pitch and family.
string 2201 "DejaVu Sans,-16,0,0,0,700,0,0,0,0,0,0,0,34"        # display
string 2202 "DejaVu Sans,-11,0,0,0,400,0,0,0,0,0,0,0,34"        # labels
string 2203 "DejaVu Sans Mono,-13,0,0,0,400,0,0,0,0,0,0,0,49"   # numbers

# Colours: red, green, blue.
string 2301 "16,40,72"      # panel
string 2302 "224,236,248"   # display text
string 2303 "0,128,96"      # line in use
string 2304 "208,32,32"     # message waiting
