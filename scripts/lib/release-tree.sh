# Sourced by the Windows packaging and release scripts: the installed client
# keeps its build-time trust for good, so a tree that trusts a test or demo
# CA for the portal and the updates, or a demo update key that accepts the
# demo's packages, is never packaged or released.
#   refuse_test_tree CMAKE_CACHE SCRIPT_NAME
refuse_test_tree() {
  local cache=$1 who=$2 value
  value=$(sed -n 's/^ZELVOR_EXTRA_CA_FILE:[A-Z]*=//p' "$cache")
  if [ -n "$value" ]; then
    echo "$who: this tree trusts an extra CA (ZELVOR_EXTRA_CA_FILE=$value);" \
      "test and demo builds are not packaged: configure with -DZELVOR_EXTRA_CA_FILE=" >&2
    exit 1
  fi
  value=$(sed -n 's/^ZELVOR_UPDATE_PUBKEY_FILE:[A-Z]*=//p' "$cache")
  if [ -n "$value" ]; then
    echo "$who: this tree trusts a demo update key (ZELVOR_UPDATE_PUBKEY_FILE=$value);" \
      "demo builds are not packaged: configure with -DZELVOR_UPDATE_PUBKEY_FILE=" >&2
    exit 1
  fi
}
