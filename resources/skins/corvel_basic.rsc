# Skin "Corvel Basic": digits, star and hash only; everything else is dropped before dialling.

string 2101 "0123456789*#"   # dial: from
string 2102 "0123456789*#"   # dial: to
string 2103 "0123456789"     # password: from
string 2104 "0123456789"     # password: to
string 2105 "0123456789*#"   # dialable
string 2106 "0123456789*#"   # readable

# Fonts (as in Corvel Advanced) and colours.
string 2201 "DejaVu Sans,-14,0,0,0,400,0,0,0,0,0,0,0,34"        # display
string 2202 "DejaVu Sans,-11,0,0,0,400,0,0,0,0,0,0,0,34"        # labels
string 2203 "DejaVu Sans Mono,-13,0,0,0,400,0,0,0,0,0,0,0,49"   # numbers

string 2301 "64,64,64"      # panel
string 2302 "255,255,255"   # display text
string 2303 "0,160,0"       # line in use
string 2304 "255,160,0"     # message waiting
