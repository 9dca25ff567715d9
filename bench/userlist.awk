# The same job as prelvik /r, as an operator could write it in awk: read a
# nodelist or pointlist, keep the 4D address, list each name once.
# Run with LC_ALL=C so that toupper folds ASCII letters only.
BEGIN {
    FS = ","
    RS = "\r?\n"
    ORS = "\r\n"
    print ";"
    print "; \221\257\250\341\256\252 \257\256\253\354\247\256\242\240\342\245\253\245\251 \243\245\251\342\240"
    print "; \224\256\340\254\240\342 \341\342\340\256\252\250: \240\244\340\245\341 \250\254\357"
    print ";"
    print ""
}
FNR == 1 { boss = 0 }
/^ *;/ || /^ *$/ || !/,/ { next }
{
    keyword = toupper($1)
    if (keyword == "BOSS") {
        rest = substr($0, index($0, ",") + 1)
        colon = index(rest, ":")
        slash = index(rest, "/")
        if (colon == 0 || slash == 0)
            next
        zone = rest + 0
        net = substr(rest, colon + 1) + 0
        node = substr(rest, slash + 1) + 0
        point = 0
        boss = 1
        next
    }
    coordinator = keyword == "ZONE" || keyword == "REGION" || keyword == "HOST"
    if (coordinator) {
        if (keyword == "ZONE") zone = $2 + 0
        net = $2 + 0; node = 0; point = 0; boss = 0
    }
    if (NF < 5) next
    if (!coordinator) {
        if (boss || keyword == "POINT") point = $2 + 0
        else { node = $2 + 0; point = 0 }
    }
    name = $5
    gsub(/_/, " ", name)
    record = sprintf(" %d:%d/%d.%d", zone, net, node, point)
    while (length(record) < 20)
        record = record " "
    key = toupper(name)
    sub(/^ +/, "", key)
    sub(/ +$/, "", key)
    if (key != "") {
        if (key in seen)
            next
        seen[key] = 1
    }
    print record name
}
