# shellcheck shell=sh
# Sourced by the scripts (". scripts/ini_set.sh"), not run: edits keys of a settings file in place.
#
#   ini_set FILE SECTION KEY VALUE [SECTION KEY VALUE ...]
#
# Each key gets its value: the key's line is replaced where it stands, a missing key is added at
# the end of its section, a missing section at the end of the file. Section and key names match
# without regard to letter case, as the program reads them; every other line, comment and blank
# stays as it was. Lines end in CR LF, as the program writes them. The file is replaced whole, so
# an interrupted run leaves the old one.
ini_set() {
    ini_file="$1"
    shift
    [ $(($# % 3)) -eq 0 ] || { echo "ini_set: SECTION KEY VALUE expected" >&2; return 2; }
    # The edits go to awk as "section<TAB>key<TAB>value" lines on its standard input.
    while [ $# -gt 0 ]; do
        printf '%s\t%s\t%s\n' "$1" "$2" "$3"
        shift 3
    done | awk -F'\t' '
        function lower(s) { return tolower(s) }
        function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t\r]+$/, "", s); return s }
        function put_missing(sec,   i) {
            for (i = 1; i <= n; i++)
                if (!done[i] && lower(sect[i]) == sec) { printf "%s=%s\r\n", key[i], val[i]; done[i] = 1 }
        }
        NR == FNR { n++; sect[n] = $1; key[n] = $2; val[n] = $3; next }
        {
            line = $0
            sub(/\r$/, "", line)
            t = trim(line)
            if (t ~ /^\[.*\]$/) {
                # Before the next section starts, the keys the one ending did not have.
                if (in_section != "") put_missing(in_section)
                in_section = lower(trim(substr(t, 2, length(t) - 2)))
                if (in_section == "") in_section = " "
                printf "%s\r\n", line
                next
            }
            eq = index(line, "=")
            if (eq > 0 && in_section != "") {
                k = lower(trim(substr(line, 1, eq - 1)))
                for (i = 1; i <= n; i++)
                    if (lower(sect[i]) == in_section && lower(key[i]) == k) {
                        if (!done[i]) printf "%s=%s\r\n", key[i], val[i]
                        done[i] = 1
                        next
                    }
            }
            printf "%s\r\n", line
        }
        END {
            if (in_section != "") put_missing(in_section)
            for (i = 1; i <= n; i++) {
                if (done[i]) continue
                printf "[%s]\r\n", sect[i]
                put_missing(lower(sect[i]))
            }
        }
    ' /dev/stdin "$ini_file" >"$ini_file.tmp" && mv "$ini_file.tmp" "$ini_file"
}
