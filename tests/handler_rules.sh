#!/bin/sh
# An exception must not cross a Qt frame: a signal to the program's own code
# is connected through guardedConnect (a plain connect only to Qt's own
# slots), and an event handler or filter of the windows is a
# function-try-block (kit/guard.h).
top=${1:-$(dirname "$0")/..}
cd "$top" || exit 2
files=$(ls app/*.cpp kit/*.cpp practice/*.cpp users/*.cpp 2>/dev/null)
failed=0
plain=$(awk '
    function slotOf(text,    i, c, depth, arg, n) {
        depth = 0; n = 0; arg = ""
        for (i = index(text, "connect(") + 8; i <= length(text); i++) {
            c = substr(text, i, 1)
            if (c ~ /[([{]/) depth++
            if (c ~ /[)\]}]/) { if (depth == 0) break; depth-- }
            if (c == "," && depth == 0) { n++; if (n == 4) break; arg = ""; continue }
            if (n == 3) arg = arg c
        }
        gsub(/^[ \t]+|[ \t]+$/, "", arg)
        return arg
    }
    FNR == 1 { open = 0 }
    !open && /(^|[^A-Za-z_:])(QObject::)?connect\(/ && !/guardedConnect\(/ { open = 1; text = ""; start = FNR }
    open {
        text = text " " $0
        if ($0 ~ /\);[ \t]*(\/\/.*)?$/) {
            open = 0
            slot = slotOf(text)
            if (slot !~ /^(qOverload<[^>]*>\()?&Q[A-Z][A-Za-z]*::[A-Za-z_]+\)?$/)
                print FILENAME ":" start ": " substr(slot, 1, 60)
        }
    }
' $files)
if [ -n "$plain" ]; then
    printf '%s\n%s\n' "a plain connect to the program's own code (use guardedConnect):" "$plain"
    failed=1
fi
unguarded=$(awk '
    /^(bool|void) [A-Za-z_]+::([a-z][A-Za-z]*Event|eventFilter)\(/ && !/::paintEvent\(/ { name = FILENAME ":" FNR ": " $0; next }
    name != "" { if ($0 != "try {") print name; name = "" }
' $files)
if [ -n "$unguarded" ]; then
    printf '%s\n%s\n' "an event handler that is not a function-try-block:" "$unguarded"
    failed=1
fi
exit $failed
