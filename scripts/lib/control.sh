# shellcheck shell=bash
# Sourced by the scripts that drive the daemon through its control server. They set `bundle` to the daemon's folder.

percent_encode() {
    local LC_ALL=C index byte
    for ((index = 0; index < ${#1}; index++)); do
        printf -v byte '%d' "'${1:index:1}"
        printf '%%%02X' $((byte & 255))
    done
}

# ask <path> <command> [<name> <value>]...
# Prints the reply. The request goes to curl on its standard input, since anyone may read a command line.
ask() {
    local address="https://127.0.0.1:34321/$1?command=$2"
    shift 2
    while [ $# -gt 0 ]; do
        address+="&$1=$(percent_encode "$2")"
        shift 2
    done
    printf 'user = "%s"\nurl = "%s"\n' 'deskpanelclient:uiclientpass!%789xyz' "$address" |
        curl --silent --show-error --fail --noproxy '*' --cacert "${bundle:?}/cert.pem" --config -
}

# field <element> <reply>
field() {
    sed -n "s|.*<$1>\(.*\)</$1>.*|\1|p" <<<"$2"
}
