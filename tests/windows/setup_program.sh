#!/usr/bin/env bash
# The setup program under Wine, as an administrator would use it:
#   setup_program.sh SETUP.exe WINEPREFIX EXAMPLES_DIR
# a folder users may write to refused for the PATH, a silent install with
# qxprog on the PATH done twice (an upgrade), the installed qxprog.exe answering
# --version (found through the PATH), burning an emulated board and
# registering a station's service, then a silent uninstall that leaves none of
# our files, registry keys, services or PATH entry.
set -euo pipefail
setup=$1
export WINEPREFIX=$2 WINEDEBUG=-all
examples=$3
if [ ! -f "$setup" ]; then
  echo "$setup is missing: build the windows-setup target first"
  exit 77
fi

# A prefix of this test's own, made afresh: Wine's service manager keeps the
# services and their state that another test left, and the one that makes a
# prefix answers no service created after it, so the prefix's Wine is ended
# once made and started again, persistent and detached from ctest's pipe.
rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot -i </dev/null >/dev/null 2>&1
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1

programs='C:\Program Files\QX USB Programmer'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QX USB Programmer'
environment_key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
start_menu_link='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\QX USB Programmer.lnk'
unix_path() { winepath -u "$1" 2>/dev/null; }
system_path() { wine reg query "$environment_key" /v Path | tr -d '\r' | sed -n 's/^ *Path *REG_[A-Z_]* *//p'; }
fail() { echo "FAIL: $*" >&2; exit 1; }

path_before=$(system_path)
[ ! -e "$(unix_path "$programs")" ] || fail "$programs exists before the install"

# Outside Program Files the folder may be one that users can write to.
custom='C:\qxtools'
if wine "$setup" /S /ADDTOPATH "/D=$custom"; then fail "a custom folder was put on the PATH"; fi
[ ! -e "$(unix_path "$custom")" ] || fail "the refused install left $custom"
[ "$(system_path)" = "$path_before" ] || fail "PATH after the refused install: $(system_path)"

# The second install is an upgrade: the folder is on the PATH once.
wine "$setup" /S /ADDTOPATH
wine "$setup" /S /ADDTOPATH
installed=$(unix_path "$programs")
[ -f "$installed/qxprog.exe" ] || fail "qxprog.exe was not installed"
[ -f "$installed/uninstall.exe" ] || fail "no uninstaller"
wine reg query "$uninstall_key" /v UninstallString >/dev/null || fail "not in the list of installed programs"
[ "$(system_path)" = "$path_before;$programs" ] || fail "PATH after the install: $(system_path)"
if [ -f "$installed/qx-usb-programmer.exe" ]; then
  [ -f "$(unix_path "$start_menu_link")" ] || fail "no Start-menu entry"
  for dll in Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll \
             platforms/qwindows.dll styles/qwindowsvistastyle.dll; do
    [ -f "$installed/$dll" ] || fail "$dll is not beside the desktop program"
  done
fi

# A new process takes the system's PATH: qxprog is found by its name.
version=$(wine cmd /c qxprog --version | tr -d '\r')
echo "$version"
[[ $version == qxprog\ * ]] || fail "qxprog --version through the PATH said: $version"
log=$(wine "$installed/qxprog.exe" --emulate "pid=2404,bcd=011f" burn "$(winepath -w "$examples/firmware.hex")" | tr -d '\r')
grep -q "FW Write Completed!" <<<"$log" || fail "the installed qxprog.exe did not burn: $log"

# A station's service that the installed qxprog.exe registers goes with the programs.
wine "$installed/qxprog.exe" --emulate "pid=2404,bcd=011f" service install --no-start --station setup1 \
  --job "$(winepath -w "$examples/line.qxjob")" >/dev/null || fail "the installed qxprog.exe installed no station"
station_key='HKLM\System\CurrentControlSet\Services\qxprog-station-setup1'

# Earlier versions added the folder again on each upgrade: every copy goes.
wine reg add "$environment_key" /v Path /t REG_EXPAND_SZ /d "$path_before;$programs;$programs" /f >/dev/null

# The uninstaller copies itself away and returns at once; its copy does the
# work, the station's service last to go from the registry (Wine's service
# manager drops a deleted service's key once its last handle closes): the next
# test must not meet an uninstaller still at work.
wine "$installed/uninstall.exe" /S
for _ in $(seq 1 120); do
  [ -e "$installed" ] || wine reg query "$uninstall_key" >/dev/null 2>&1 ||
    wine reg query "$station_key" >/dev/null 2>&1 || break
  sleep 0.5
done
[ ! -e "$installed" ] || fail "left behind: $(find "$installed")"
! wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "the uninstall key is still there"
[ ! -e "$(unix_path "$start_menu_link")" ] || fail "the Start-menu entry is still there"
[ "$(system_path)" = "$path_before" ] || fail "PATH after the uninstall: $(system_path)"
! wine reg query "$station_key" >/dev/null 2>&1 || fail "the station's service is still registered"
echo "installed, used and uninstalled cleanly"
