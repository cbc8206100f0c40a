# Shared by the window scripts run under Wine: waiting with a deadline, and
# the Wine prefix the caller gave (scripts/run-tests.sh makes it and starts
# its server and the display).

# wait_for DEADLINE_SECONDS COMMAND...: true once COMMAND succeeds.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  while ((SECONDS < deadline)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Fails unless the X window XID is gone within a few seconds of its client's
# end: the X server destroys a client's windows when it sees the client's
# connection close, which can come a moment after the process has ended.
expect_window_gone() {
  local xid=$1
  window_gone() { ! xprop -id "$xid" _NET_WM_NAME >/dev/null 2>&1; }
  wait_for 10 window_gone || fail "the X window outlived the client"
}

# The font links that make Wine draw CJK text (fonts-wqy-microhei) in the
# dialog and window fonts, as Windows links its own CJK fonts.
link_cjk_fonts() {
  local face
  for face in "Tahoma" "Microsoft Sans Serif" "MS Shell Dlg" "MS Shell Dlg 2" "Segoe UI" "Arial"; do
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" \
      /t REG_MULTI_SZ /d "wqy-microhei.ttc,WenQuanYi Micro Hei" /f >/dev/null 2>&1
  done
}
